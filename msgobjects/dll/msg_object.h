// MsgObject: one message file as a COM object (IMsgObject).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "message_content.h"
#include "module.h"
#include "zlmsg.h"

namespace zlmsg {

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

 private:
  ~MsgObject() = default;
  bool Load();
  const std::string& DisplayDate();

  ULONG refs_ = 0;
  bool loaded_ = false;
  MessageContent content_;  // identifier, priority, days, expiration, subject, body, links
  SYSTEMTIME stamp_{};      // local time
  std::string path_;
  std::string display_date_;
};

}  // namespace zlmsg
