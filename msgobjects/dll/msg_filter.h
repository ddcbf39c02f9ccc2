// MsgFilter: one filter over a message folder (IMsgFilter), with the rule its class selects.
#pragma once

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "classes.h"
#include "module.h"
#include "zlmsg.h"

namespace zlmsg {

class FilterRule {
 public:
  virtual ~FilterRule() = default;
  virtual const std::string& Name() const = 0;
  virtual const std::string& Description() const = 0;
  virtual const std::string& TypeName() const = 0;
  virtual bool Accept(IMsgObject* message) = 0;
};

// A new rule of the kind, its texts loaded from the resource library; null when out of memory.
std::unique_ptr<FilterRule> MakeRule(RuleKind kind);

class MsgFilter final : public IMsgFilter, private CountedObject {
 public:
  explicit MsgFilter(std::unique_ptr<FilterRule> rule) : rule_(std::move(rule)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE SetFolder(LPCSTR folder) override;
  HRESULT STDMETHODCALLTYPE GetName(LPSTR buffer, DWORD size, DWORD* reserved) override;
  HRESULT STDMETHODCALLTYPE GetDescription(LPSTR buffer, DWORD size) override;
  HRESULT STDMETHODCALLTYPE GetTypeName(LPSTR buffer, DWORD size) override;
  HRESULT STDMETHODCALLTYPE InitColumns(HWND list) override;
  HRESULT STDMETHODCALLTYPE InitImages(HWND list) override;
  HRESULT STDMETHODCALLTYPE AddMessage(HWND list, LPCSTR path) override;
  HRESULT STDMETHODCALLTYPE Refresh(HWND list) override;
  HRESULT STDMETHODCALLTYPE Reserved(LPARAM unused) override;

 private:
  ~MsgFilter();
  HRESULT CopyText(const std::string& text, LPSTR buffer, DWORD size);
  // The rule accepts the message and no held message has its identifier.
  // With held_ids, the identifiers of the held messages stand for asking each of them.
  bool AcceptsNew(IMsgObject* message, const std::unordered_set<int>* held_ids = nullptr);
  // A list item at the top for the message, holding one reference; the filter holds another.
  bool Insert(HWND list, IMsgObject* message);
  void ReleaseHeld();

  ULONG refs_ = 0;
  std::unique_ptr<FilterRule> rule_;
  std::string folder_;
  std::vector<IMsgObject*> held_;  // one reference each
};

}  // namespace zlmsg
