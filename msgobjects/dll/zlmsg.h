// The message objects library's interfaces, as a host application uses them through COM.
// Strings cross these interfaces as ANSI character pointers with caller buffers.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <unknwn.h>

// Six filters and the message class.
inline constexpr GUID CLSID_WhatsNewFilter = {0xAA874A20, 0xEB80, 0x11D2, {0x9E, 0x74, 0x00, 0x10, 0xAD, 0x28, 0xCF, 0xA8}};
// The class IDs differ only in their first field, which runs from 0xAA874A20 to 0xAA874A26.
inline constexpr GUID CLSID_UnreadFilter = {0xAA874A21, 0xEB80, 0x11D2, {0x9E, 0x74, 0x00, 0x10, 0xAD, 0x28, 0xCF, 0xA8}};
inline constexpr GUID CLSID_TipsFilter = {0xAA874A22, 0xEB80, 0x11D2, {0x9E, 0x74, 0x00, 0x10, 0xAD, 0x28, 0xCF, 0xA8}};
inline constexpr GUID CLSID_SupportFilter = {0xAA874A23, 0xEB80, 0x11D2, {0x9E, 0x74, 0x00, 0x10, 0xAD, 0x28, 0xCF, 0xA8}};
inline constexpr GUID CLSID_UpgradeFilter = {0xAA874A24, 0xEB80, 0x11D2, {0x9E, 0x74, 0x00, 0x10, 0xAD, 0x28, 0xCF, 0xA8}};
inline constexpr GUID CLSID_UpdateFilter = {0xAA874A25, 0xEB80, 0x11D2, {0x9E, 0x74, 0x00, 0x10, 0xAD, 0x28, 0xCF, 0xA8}};
inline constexpr GUID CLSID_MsgObject = {0xAA874A26, 0xEB80, 0x11D2, {0x9E, 0x74, 0x00, 0x10, 0xAD, 0x28, 0xCF, 0xA8}};

inline constexpr GUID IID_IMsgFilter = {0x9B850400, 0xE2A6, 0x11D2, {0x9E, 0x74, 0x00, 0x10, 0xAD, 0x28, 0xCF, 0xA8}};
// Reserved: no object responds to it.
inline constexpr GUID IID_IMsgReserved = {0x9B850401, 0xE2A6, 0x11D2, {0x9E, 0x74, 0x00, 0x10, 0xAD, 0x28, 0xCF, 0xA8}};
// Interface IDs count up in the first field as well, from a different base than the class IDs;
// 0xAA874A26 names the class and this one its interface.
inline constexpr GUID IID_IMsgObject = {0x9B850402, 0xE2A6, 0x11D2, {0x9E, 0x74, 0x00, 0x10, 0xAD, 0x28, 0xCF, 0xA8}};

// SetFolder: the folder does not exist.
#define MSG_E_NOFOLDER ((HRESULT)0x801B0001L)

// GetAlertState flags.
#define ALERT_DUE_FLAG 0x2
// The flags are separate bits, so a message with both due reports 0x6 and each has to be tested
// with a mask.
#define DELETE_DUE_FLAG 0x4

// A message's footer link; hosts only hand back the pointers FillLinkList gives them.
namespace zlmsg {
// Left incomplete here, so a host can hold and return pointers but cannot look inside or create
// one.
struct MsgLink;
}

// The order of declaration is the binary contract: the three IUnknown methods come first, so Open
// is the fourth entry in the table. Inserting, removing or reordering methods breaks hosts already
// built against this header.
struct IMsgObject : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Open(LPCSTR path, BOOL defer) = 0;
  // Holds its place in the table; without it every later method would move up by one.
  virtual HRESULT STDMETHODCALLTYPE Reserved() = 0;
  virtual HRESULT STDMETHODCALLTYPE Print(PRINTDLGA* pd) = 0;
  virtual HRESULT STDMETHODCALLTYPE SaveAsText(LPCSTR path) = 0;
  // With no out parameter, the answer has to travel in the HRESULT itself. SUCCEEDED is true for
  // both S_OK and S_FALSE, so it cannot tell those two apart.
  virtual HRESULT STDMETHODCALLTYPE IsUnread() = 0;
  virtual HRESULT STDMETHODCALLTYPE MarkRead(BOOL read) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsWritable() = 0;
  virtual HRESULT STDMETHODCALLTYPE SetReadOnly(BOOL read_only) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAlertState(DWORD* flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsOtherMessage(IMsgObject* other) = 0;
  virtual HRESULT STDMETHODCALLTYPE Compare(IMsgObject* other, int field, int* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDispInfo(NMLVDISPINFOA* info) = 0;
  virtual HRESULT STDMETHODCALLTYPE FillLinkList(HWND list) = 0;
  virtual HRESULT STDMETHODCALLTYPE ShowLinkMenu(HWND owner, POINT* point, UINT flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE OpenLink(HWND owner, zlmsg::MsgLink* link) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetId(int* id) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPriority(int* priority) = 0;
  // Hands back a pointer to read-only text instead of filling a caller's buffer as GetFileName
  // does.
  virtual HRESULT STDMETHODCALLTYPE GetSubject(LPCSTR* subject) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBody(LPCSTR* body) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDate(SYSTEMTIME* date) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFileName(LPSTR buffer, DWORD size) = 0;
};

// The table order is fixed here too, with SetFolder in fourth place after IUnknown.
struct IMsgFilter : public IUnknown {
  // MSG_E_NOFOLDER has its top bit set, so FAILED recognises it.
  virtual HRESULT STDMETHODCALLTYPE SetFolder(LPCSTR folder) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetName(LPSTR buffer, DWORD size, DWORD* reserved) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDescription(LPSTR buffer, DWORD size) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeName(LPSTR buffer, DWORD size) = 0;
  virtual HRESULT STDMETHODCALLTYPE InitColumns(HWND list) = 0;
  virtual HRESULT STDMETHODCALLTYPE InitImages(HWND list) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddMessage(HWND list, LPCSTR path) = 0;
  virtual HRESULT STDMETHODCALLTYPE Refresh(HWND list) = 0;
  // The unused argument is part of the contract: under stdcall on 32-bit Windows the callee
  // removes the arguments from the stack, so both sides must agree on them.
  virtual HRESULT STDMETHODCALLTYPE Reserved(LPARAM unused) = 0;
};
