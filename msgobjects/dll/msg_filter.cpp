#include "msg_filter.h"

#include <cstring>
#include <new>

#include "message_content.h"

namespace zlmsg {

namespace {

class Rule : public FilterRule {
 public:
  Rule(UINT name_id, UINT description_id, const char* type_name, MessageKind kind, bool unread)
      : name_(Resources().LoadText(name_id)),
        description_(description_id ? Resources().LoadText(description_id) : std::string()),
        type_name_(type_name),
        kind_(kind),
        unread_(unread) {}
  const std::string& Name() const override { return name_; }
  const std::string& Description() const override { return description_; }
  const std::string& TypeName() const override { return type_name_; }

  bool Accept(IMsgObject* message) override {
    if (unread_) return message->IsUnread() == 1;
    if (kind_ == MessageKind::kOther) return true;  // What's New takes every message
    char path[260];
    if (FAILED(message->GetFileName(path, sizeof path))) return false;
    return KindOfPath(path) == kind_;
  }

 private:
  std::string name_, description_, type_name_;
  MessageKind kind_;
  bool unread_;
};

}  // namespace

std::unique_ptr<FilterRule> MakeRule(RuleKind kind) {
  switch (kind) {
    case RuleKind::kWhatsNew:
      return std::unique_ptr<FilterRule>(new (std::nothrow) Rule(28, 0, "", MessageKind::kOther, false));
    case RuleKind::kUnread:
      return std::unique_ptr<FilterRule>(new (std::nothrow) Rule(33, 0, "", MessageKind::kOther, true));
    case RuleKind::kTips:
      return std::unique_ptr<FilterRule>(
          new (std::nothrow) Rule(29, 34, "Tips and Tricks", MessageKind::kTips, false));
    case RuleKind::kSupport:
      return std::unique_ptr<FilterRule>(
          new (std::nothrow) Rule(30, 35, "Service and Support", MessageKind::kSupport, false));
    case RuleKind::kUpgrade:
      return std::unique_ptr<FilterRule>(
          new (std::nothrow) Rule(31, 36, "Upgrade Notification", MessageKind::kUpgrade, false));
    case RuleKind::kUpdate:
      return std::unique_ptr<FilterRule>(
          new (std::nothrow) Rule(32, 37, "Skyfetch Notification", MessageKind::kUpdate, false));
  }
  return nullptr;
}

MsgFilter::~MsgFilter() {
  for (IMsgObject* m : held_) m->Release();
}

HRESULT MsgFilter::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMsgFilter)) {
    *ppv = static_cast<IMsgFilter*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG MsgFilter::AddRef() { return ++refs_; }

ULONG MsgFilter::Release() {
  ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

HRESULT MsgFilter::SetFolder(LPCSTR folder) {
  if (!folder || IsBadStringPtrA(folder, UINT_PTR(-1)) || !*folder) return E_INVALIDARG;
  folder_ = folder;
  DWORD a = GetFileAttributesA(folder);
  return (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) ? S_OK : MSG_E_NOFOLDER;
}

HRESULT MsgFilter::CopyText(const std::string& text, LPSTR buffer, DWORD size) {
  if (!rule_) return E_OUTOFMEMORY;
  if (!buffer || size < text.size() + 1 || IsBadWritePtr(buffer, size)) return E_INVALIDARG;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return S_OK;
}

HRESULT MsgFilter::GetName(LPSTR buffer, DWORD size, DWORD* reserved) {
  if (!rule_) return E_OUTOFMEMORY;
  HRESULT hr = CopyText(rule_->Name(), buffer, size);
  if (SUCCEEDED(hr) && reserved && !IsBadWritePtr(reserved, sizeof *reserved)) *reserved = 0;
  return hr;
}

HRESULT MsgFilter::GetDescription(LPSTR buffer, DWORD size) {
  return rule_ ? CopyText(rule_->Description(), buffer, size) : E_OUTOFMEMORY;
}

HRESULT MsgFilter::GetTypeName(LPSTR buffer, DWORD size) {
  return rule_ ? CopyText(rule_->TypeName(), buffer, size) : E_OUTOFMEMORY;
}

// The list-view services come with the filters' list handling.
HRESULT MsgFilter::InitColumns(HWND) { return E_NOTIMPL; }
HRESULT MsgFilter::InitImages(HWND) { return E_NOTIMPL; }
HRESULT MsgFilter::AddMessage(HWND, LPCSTR) { return E_NOTIMPL; }
HRESULT MsgFilter::Refresh(HWND) { return E_NOTIMPL; }

HRESULT MsgFilter::Reserved(LPARAM) { return E_NOTIMPL; }

}  // namespace zlmsg
