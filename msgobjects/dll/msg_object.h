// MsgObject: one message file as a COM object (IMsgObject).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "message_content.h"
#include "module.h"
#include "resource_ids.h"
#include "zlmsg.h"

namespace zlmsg {

// Asked of a message object by this library only: the object is this library's own MsgObject
// (the pointer returned is its IMsgObject). A message class that the system treats as another
// class answers no, and is then opened by its path.
inline constexpr GUID IID_OwnMsgObject = {0x195504B2, 0xFA78, 0x4D06, {0x95, 0x2F, 0x7C, 0x32, 0xC2, 0x6D, 0xB5, 0xE6}};

// The list picture of a message file that cannot be read: the position after the twelve that
// the filters' image list always holds (InitImages appends it from icon kUnreadableIcon).
inline constexpr int kUnreadableImage = 12;
inline constexpr UINT kUnreadableIcon = IDI_UNREADABLE;

// The received date as the list shows it: abbreviated weekday, short date and time without
// seconds of a local time, formatted for the user's locale; empty for a time that holds no date.
std::string DisplayDateText(const SYSTEMTIME& local);

class MsgObject final : public IMsgObject, private CountedObject {
 public:
  MsgObject() = default;

  // IUnknown: plain reference count, the object lives in one apartment.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE Open(LPCSTR path, BOOL defer) override;
  HRESULT STDMETHODCALLTYPE Reserved() override;
  HRESULT STDMETHODCALLTYPE Print(PRINTDLGA* pd) override;
  HRESULT STDMETHODCALLTYPE SaveAsText(LPCSTR path) override;
  HRESULT STDMETHODCALLTYPE IsUnread() override;
  HRESULT STDMETHODCALLTYPE MarkRead(BOOL read) override;
  HRESULT STDMETHODCALLTYPE IsWritable() override;
  HRESULT STDMETHODCALLTYPE SetReadOnly(BOOL read_only) override;
  HRESULT STDMETHODCALLTYPE GetAlertState(DWORD* flags) override;
  HRESULT STDMETHODCALLTYPE IsOtherMessage(IMsgObject* other) override;
  HRESULT STDMETHODCALLTYPE Compare(IMsgObject* other, int field, int* result) override;
  HRESULT STDMETHODCALLTYPE GetDispInfo(NMLVDISPINFOA* info) override;
  HRESULT STDMETHODCALLTYPE FillLinkList(HWND list) override;
  HRESULT STDMETHODCALLTYPE ShowLinkMenu(HWND owner, POINT* point, UINT flags) override;
  HRESULT STDMETHODCALLTYPE OpenLink(HWND owner, MsgLink* link) override;
  HRESULT STDMETHODCALLTYPE GetId(int* id) override;
  HRESULT STDMETHODCALLTYPE GetPriority(int* priority) override;
  HRESULT STDMETHODCALLTYPE GetSubject(LPCSTR* subject) override;
  HRESULT STDMETHODCALLTYPE GetBody(LPCSTR* body) override;
  HRESULT STDMETHODCALLTYPE GetDate(SYSTEMTIME* date) override;
  HRESULT STDMETHODCALLTYPE GetFileName(LPSTR buffer, DWORD size) override;

  // Open(path, FALSE) for a file whose bytes the caller has read already (a folder scan reads
  // them more cheaply than a load by path): the load parses these bytes instead of reading.
  HRESULT OpenRead(LPCSTR path, std::vector<uint8_t>& bytes);

 private:
  ~MsgObject() = default;
  // `read`: the file's bytes, read by the caller; null: the load reads the file.
  bool Load(std::vector<uint8_t>* read = nullptr);
  const std::string& DisplayDate();

  ULONG refs_ = 0;
  bool loaded_ = false;
  MessageContent content_;  // identifier, priority, days, expiration, subject, body, links
  SYSTEMTIME stamp_{};      // local time
  std::string path_;
  std::string display_date_;
};

}  // namespace zlmsg
