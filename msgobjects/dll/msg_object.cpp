/*
 * Implements a message object backed by one file: opening records the path, and the content is
 * parsed from the file on first need and then kept. The getters, the comparisons and the list-view
 * display call Load themselves, so a deferred open costs no file access until a value is asked
 * for. Printing, the link list, the link menu, text export and the alert state use whatever
 * content is already there and do not load it. The unread and read-only states are not part of
 * that content but attributes of the file, queried afresh on each call. A link is classified
 * before anything is started for it.
 */
#include "msg_object.h"

#include <mbstring.h>
#include <shellapi.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "binary_form.h"
#include "link_rules.h"
#include "message_text.h"
#include "owned_handles.h"
#include "reg_key.h"
#include "volatile_storage.h"

namespace zlmsg {

namespace {

// The size checked follows from the pointer's type, so an out parameter is tested for exactly the
// bytes about to be stored through it. Null is refused first.
template <typename T>
bool Writable(T* p) {
  return p && !IsBadWritePtr(p, sizeof(T));
}

int MbIcmp(const char* a, const char* b) {
  return _mbsicmp(reinterpret_cast<const unsigned char*>(a),
                  reinterpret_cast<const unsigned char*>(b));
}

// Uses local time, so the day changes at the user's midnight and not at midnight UTC.
uint32_t TodayDayNumber() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return DayNumber(now.wDay, now.wMonth, now.wYear);
}

// Asks for the length first and formats in a second call. Both lengths count the terminator: "Mon"
// reports 4, the string is made 4 long and then cut to 3. With a null picture the flags choose the
// user's own format. A failure of either call gives an empty string.
std::string Formatted(bool date, DWORD flags, LPCSTR picture, const SYSTEMTIME& t) {
  int n = date ? GetDateFormatA(LOCALE_USER_DEFAULT, flags, &t, picture, nullptr, 0)
               : GetTimeFormatA(LOCALE_USER_DEFAULT, flags, &t, picture, nullptr, 0);
  if (n <= 0) return {};
  std::string out(size_t(n), '\0');
  n = date ? GetDateFormatA(LOCALE_USER_DEFAULT, flags, &t, picture, &out[0], n)
           : GetTimeFormatA(LOCALE_USER_DEFAULT, flags, &t, picture, &out[0], n);
  out.resize(n > 0 ? size_t(n - 1) : 0);
  return out;
}

// Copies at most size - 1 bytes and always terminates: "Message" into a buffer of 5 becomes "Mess"
// plus the zero. The early return also keeps size_t(size) - 1 from wrapping round to a huge length
// when size is 0.
void CopyCut(const std::string& text, LPSTR buffer, int size) {
  if (size <= 0) return;
  size_t n = text.size() < size_t(size) - 1 ? text.size() : size_t(size) - 1;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
}

}  // namespace

// All three identifiers get the same IMsgObject pointer, so a caller asking for IID_OwnMsgObject
// must treat the result as an IMsgObject too. A refused identifier sets the output to null, as COM
// requires, and adds no reference.
HRESULT MsgObject::QueryInterface(REFIID riid, void** ppv) {
  return Guarded([&]() -> HRESULT {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMsgObject) ||
        IsEqualIID(riid, IID_OwnMsgObject)) {
      *ppv = static_cast<IMsgObject*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  });
}

ULONG MsgObject::AddRef() { return ++refs_; }

// The count is copied to a local first, because refs_ no longer exists once the object has deleted
// itself.
ULONG MsgObject::Release() {
  ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

// Parses the caller's bytes when given, otherwise reads the file at path_. The path is needed in
// both cases, since the date comes from the file name. A failure leaves loaded_ false, so the next
// call tries again; after a success every further call returns at once.
bool MsgObject::Load(std::vector<uint8_t>* read) {
  if (loaded_) return true;
  if (path_.empty()) return false;
  // The file's tree is read straight into memory: one read of the file and no registry round
  // trip. A scratch store key filled with the same tree would only be read back and deleted.
  std::vector<uint8_t> own;
  std::vector<uint8_t>& bytes = read ? *read : own;
  TreeKey tree;
  if ((!read && !ReadWholeFile(path_, own)) ||
      !Readable(ReadBinary(bytes.data(), bytes.size(), tree)))
    return false;
  // The file name's stamp is UTC; the message keeps it in local time.
  Stamp s = StampOfFileName(path_);
  SYSTEMTIME utc{};
  utc.wYear = s.year;
  utc.wMonth = s.month;
  utc.wDay = s.day;
  utc.wHour = s.hour;
  utc.wMinute = s.minute;
  utc.wSecond = s.second;
  utc.wMilliseconds = s.milliseconds;
  // If either conversion fails, as it does for a month of 0, stamp_ is left untouched and
  // DisplayDateText can recognise the missing date.
  FILETIME ft, local;
  if (SystemTimeToFileTime(&utc, &ft) && FileTimeToLocalFileTime(&ft, &local))
    FileTimeToSystemTime(&local, &stamp_);
  // Reading into a new object and moving it over keeps fields of an earlier attempt from mixing
  // with this one.
  MessageContent fresh;
  TreeSource source(tree);
  ReadMessageContent(source, fresh);
  content_ = std::move(fresh);
  // A message without a subject counts as not loaded, even though its file could be parsed.
  loaded_ = !content_.subject.empty();
  return loaded_;
}

std::string DisplayDateText(const SYSTEMTIME& t) {
  // A file name without a valid date leaves the stamp empty: no date, and no time made up.
  if (t.wMonth == 0) return {};
  // Weekday, short date and time without seconds, in the user's locale: under US settings, for
  // example, "Mon 3/4/2024 5:06 PM".
  return Formatted(true, 0, "ddd", t) + " " + Formatted(true, DATE_SHORTDATE, nullptr, t) + " " +
         Formatted(false, TIME_NOSECONDS, nullptr, t);
}

// The text is made once and kept. An empty string stands for "not made yet", so a message without
// a date goes through the formatting call again each time, which returns early.
const std::string& MsgObject::DisplayDate() {
  if (display_date_.empty()) display_date_ = DisplayDateText(stamp_);
  return display_date_;
}

HRESULT MsgObject::Open(LPCSTR path, BOOL defer) {
  return Guarded([&]() -> HRESULT {
    if (!path || IsBadStringPtrA(path, UINT_PTR(-1)) || !*path) return E_INVALIDARG;
    path_ = path;
    // A deferred open succeeds without looking at the file, so a missing or unreadable one is
    // first reported by a later call that loads.
    if (defer) return S_OK;
    return Load() ? S_OK : E_FAIL;
  });
}

// For a caller that already holds the file's bytes: they are parsed instead of reading the file
// again. The path must still be the real one, as the date and the attribute calls depend on it.
HRESULT MsgObject::OpenRead(LPCSTR path, std::vector<uint8_t>& bytes) {
  if (!path || !*path) return E_INVALIDARG;
  path_ = path;
  return Load(&bytes) ? S_OK : E_FAIL;
}

HRESULT MsgObject::Reserved() { return S_OK; }

namespace {

// A font created for printing, selected into a device context until the scope ends.
class PrintFont {
 public:
  PrintFont(HDC dc, LOGFONTA font) : dc_(dc), font_(CreateFontIndirectA(&font)) {}
  ~PrintFont() {
    if (font_) DeleteObject(font_);
  }
  // A copy would delete the same font handle a second time.
  PrintFont(const PrintFont&) = delete;
  PrintFont& operator=(const PrintFont&) = delete;
  // Selects the font; returns the line height of the font then selected.
  int Select() {
    // If the font could not be created, the one already selected stays, and the height returned is
    // that font's, so line spacing still matches what is drawn.
    if (font_) SelectObject(dc_, font_);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc_, &tm);
    return tm.tmHeight + tm.tmExternalLeading;
  }

 private:
  HDC dc_;
  HFONT font_;
};

}  // namespace

// Builds the whole text as one string, then cuts it into lines and pages while drawing. The
// subject is drawn apart from it, as a heading on the first page.
HRESULT MsgObject::Print(PRINTDLGA* pd) {
  return Guarded([&]() -> HRESULT {
    // The size field is tested before it is read, then the structure only as far as hDC, the last
    // field used here. A structure that ends after hDC is therefore accepted.
    if (!pd || IsBadReadPtr(pd, sizeof(DWORD)) || pd->lStructSize < sizeof(DWORD) ||
        IsBadReadPtr(pd, offsetof(PRINTDLGA, hDC) + sizeof(HDC)))
      return E_INVALIDARG;
    HDC dc = pd->hDC;
    // A metafile (a print preview) takes the pages' drawing as it is; a printer wants a job.
    const bool job = GetObjectType(dc) != OBJ_ENHMETADC;
    DOCINFOA doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = content_.subject.c_str();
    // A job that does not start, for instance because the user cancels it, ends the call with S_OK
    // and nothing drawn.
    if (job && StartDocA(dc, &doc) <= 0) return S_OK;
    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = sizeof metrics;
    bool have_metrics = SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    if (!have_metrics) std::memset(&metrics, 0, sizeof metrics);
    // Ten points in device units: at 600 dots per inch, 10 * 600 / 72 gives 83. The negative sign
    // makes GDI take it as character height instead of cell height.
    int ten_points = -MulDiv(10, GetDeviceCaps(dc, LOGPIXELSY), 72);
    HGDIOBJ previous = GetCurrentObject(dc, OBJ_FONT);
    LOGFONTA heading_font = metrics.lfCaptionFont;
    heading_font.lfHeight = ten_points;
    LOGFONTA body_font = metrics.lfMessageFont;
    body_font.lfHeight = ten_points;
    body_font.lfWeight = FW_NORMAL;
    {
      PrintFont heading(dc, heading_font), body(dc, body_font);
      // LOGPIXELSX and LOGPIXELSY are the units in one logical inch, so the left, top and bottom
      // margins are an inch each. At 600 per inch and a page height of 6600, lines lie between 600
      // and 6000.
      const int left = GetDeviceCaps(dc, LOGPIXELSX);
      const int top = GetDeviceCaps(dc, LOGPIXELSY);
      const int bottom_margin = GetDeviceCaps(dc, LOGPIXELSY);
      const int page_height = GetDeviceCaps(dc, VERTRES);
      // The value is added to IDS_PRIORITY_LOW below, so anything outside 0 to 2 would pick an
      // unrelated string; it is printed as 1 instead.
      int priority = content_.priority >= 0 && content_.priority <= 2 ? content_.priority : 1;
      std::string text = Resources().LoadText(IDS_LABEL_DATE) + " " + DisplayDate() + "\r\n" +
                         Resources().LoadText(IDS_LABEL_PRIORITY) + " " +
                         Resources().LoadText(IDS_PRIORITY_LOW + priority) + "\r\n\r\n" +
                         ReflowText(content_.body);
      for (const auto& link : content_.links)
        if (link) text += "\r\n\r\n" + ReflowText(link->title) + "\r\n" + ReflowText(link->url);
      size_t pos = 0;
      bool done = text.empty();
      for (int page = 1; !done; ++page) {
        if (job) StartPage(dc);
        int y = top;
        // A metafile has no pages of its own: each page is drawn below the one before it.
        const int page_top = job ? 0 : (page - 1) * page_height;
        if (page == 1) {
          // Without system metrics the heading falls back to the body font. Twice the height
          // leaves one blank line under the subject. The page offset is not needed here, because
          // it is 0 on page 1.
          int heading_height = have_metrics ? heading.Select() : body.Select();
          TextOutA(dc, left, y, content_.subject.c_str(), int(content_.subject.size()));
          y += 2 * heading_height;
        }
        // Selected after the heading, so that the text is drawn and measured in the body font.
        int line_height = body.Select();
        bool printed = false;
        // A line is started only if it also ends above the bottom margin.
        while (!done && y + line_height < page_height - bottom_margin) {
          size_t end = text.find('\r', pos);
          if (end == std::string::npos) end = text.size();
          // A longer line is broken into pieces: 600 characters print as 255, 255 and 90. The next
          // piece starts at the cut, where there is no line end to skip, so no character is lost.
          if (end - pos > 255) end = pos + 255;
          TextOutA(dc, left, page_top + y, text.data() + pos, int(end - pos));
          printed = true;
          pos = end;
          // Skips one line end only, which keeps blank lines: in "a\r\n\r\nb" the position goes
          // from 0 to 3, an empty line is drawn there, then it goes to 5 and draws "b".
          if (pos < text.size() && text[pos] == '\r') ++pos;
          if (pos < text.size() && text[pos] == '\n') ++pos;
          if (pos >= text.size())
            done = true;
          else
            y += line_height;
        }
        if (job) EndPage(dc);
        // A page too short for one line between the margins would never finish the text.
        if (!printed) break;
      }
      if (job) EndDoc(dc);
      // The earlier font goes back before the scope ends, because the two fonts are deleted there
      // and must not still be selected.
      SelectObject(dc, previous);
    }
    return S_OK;
  });
}

// Each item's lParam points at a link owned by this message, so the list must not use its items
// after the message is gone. No links gives S_FALSE, whatever the window is.
HRESULT MsgObject::FillLinkList(HWND list) {
  return Guarded([&]() -> HRESULT {
    if (content_.links.empty()) return S_FALSE;
    if (!IsWindow(list)) return E_INVALIDARG;
    for (size_t i = 0; i < content_.links.size(); ++i) {
      MsgLink* link = content_.links[i].get();
      if (!link) continue;
      // The item structure wants a writable, terminated string. The list view keeps its own copy,
      // so this one may end with the loop pass.
      std::vector<char> title(link->title.begin(), link->title.end());
      title.push_back(0);
      LVITEMA item{};
      item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
      item.iItem = int(i);
      item.pszText = title.data();
      item.iImage = 0;
      item.lParam = reinterpret_cast<LPARAM>(link);  // owned by the message, no reference counted
      // A negative index means the insertion failed; the items inserted before it stay in the
      // list.
      if (SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)) < 0)
        return E_UNEXPECTED;
    }
    return S_OK;
  });
}

HRESULT MsgObject::ShowLinkMenu(HWND owner, POINT* point, UINT flags) {
  return Guarded([&]() -> HRESULT {
    OwnedMenu menu(CreatePopupMenu());
    if (!menu.valid()) return E_FAIL;
    UINT position = 0;
    for (size_t i = 0; i < content_.links.size(); ++i) {
      MsgLink* link = content_.links[i].get();
      if (!link) continue;
      std::vector<char> title(link->title.begin(), link->title.end());
      title.push_back(0);
      MENUITEMINFOA mi{};
      mi.cbSize = sizeof mi;
      mi.fMask = MIIM_STATE | MIIM_ID | MIIM_TYPE;
      mi.fType = MFT_STRING;
      mi.fState = MFS_ENABLED;
      // Identifiers are the link's index plus one, because TrackPopupMenuEx returns 0 when nothing
      // is chosen. They follow the index and not the menu position: with an empty slot at index 1,
      // links 0 and 2 stand at positions 0 and 1 but have identifiers 1 and 3.
      mi.wID = UINT(i + 1);
      mi.dwTypeData = title.data();
      InsertMenuItemA(menu.get(), position++, TRUE, &mi);
    }
    POINT at{};
    if (point && !IsBadReadPtr(point, sizeof *point))
      at = *point;
    else
      GetCursorPos(&at);
    // The owner must be in the foreground, and the empty message is posted after the menu, or a
    // menu shown from a notification icon may not close when the user clicks elsewhere.
    SetForegroundWindow(owner);
    UINT chosen = UINT(TrackPopupMenuEx(menu.get(), flags | TPM_NONOTIFY | TPM_RETURNCMD, at.x,
                                        at.y, owner, nullptr));
    PostMessageA(owner, WM_NULL, 0, 0);
    menu.Reset();
    // Nothing chosen makes chosen 0, which ends here before the index chosen - 1 could wrap.
    if (chosen < 1 || chosen > content_.links.size() || !content_.links[chosen - 1]) return S_FALSE;
    return OpenLink(owner, content_.links[chosen - 1].get());
  });
}

namespace {

// A string value under HKEY_CLASSES_ROOT, read without creating any key on the way.
std::string ClassesString(const std::string& path, const char* name) {
  std::string out;
  RegKey key;
  if (RegKey::Exists(HKEY_CLASSES_ROOT, path) && key.Open(HKEY_CLASSES_ROOT, path, KEY_QUERY_VALUE))
    key.QueryString(name, out);
  return out;
}

// Whether the type the system registers for a document's extension runs code: its type name, a
// shortcut mark, or the command of its default verb or of "open". An extension the system does not
// register opens nothing at all.
bool RegisteredTypeRunsCode(const std::string& path) {
  std::string ext = "." + DocumentExtension(path);
  // A target without an extension is treated as one that runs code, so OpenLink refuses it.
  if (ext.size() == 1) return true;
  if (!RegKey::Exists(HKEY_CLASSES_ROOT, ext)) return false;
  std::string type = ClassesString(ext, nullptr);
  // An extension key may carry its verbs itself.
  std::string type_key = type.empty() || !RegKey::Exists(HKEY_CLASSES_ROOT, type) ? ext : type;
  bool shortcut = false;
  {
    RegKey key;
    shortcut = key.Open(HKEY_CLASSES_ROOT, type_key, KEY_QUERY_VALUE) && key.HasValue("IsShortcut");
  }
  // The default value of the shell key may list several verbs; the first is taken, so "edit,open"
  // gives "edit". Without a comma, find returns npos and the whole text stays.
  std::string verb = ClassesString(type_key + "\\shell", nullptr);
  verb = verb.substr(0, verb.find(','));
  // Both verbs are examined, and one command that runs code is enough to refuse the type.
  for (const std::string& v : {verb, std::string("open")}) {
    if (v.empty()) continue;
    std::string command = ClassesString(type_key + "\\shell\\" + v + "\\command", nullptr);
    if (FileTypeRunsCode(type, command, shortcut)) return true;
  }
  return FileTypeRunsCode(type, std::string(), shortcut);
}

// Hands a target to the shell's default verb; the result tells whether it was started.
bool ShellOpen(HWND owner, const std::string& target) {
  SHELLEXECUTEINFOA open{};
  open.cbSize = sizeof open;
  // The shell shows no error box of its own, so the return value is the only sign of failure.
  open.fMask = SEE_MASK_FLAG_NO_UI;
  open.hwnd = owner;
  open.lpFile = target.c_str();
  open.nShow = SW_SHOWNORMAL;
  return ShellExecuteExA(&open) != FALSE;
}

// A program that App Paths registers under this name, when that program's file exists.
std::string RegisteredProgram(const std::string& name) {
  HKEY opened = nullptr;
  std::string app_paths = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + name;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, app_paths.c_str(), 0, KEY_QUERY_VALUE, &opened) !=
      ERROR_SUCCESS)
    return {};
  OwnedKey key(opened);
  std::string program;
  // The buffer starts zeroed and one byte is held back from the query, so the text stays
  // terminated even if the registry value was stored without a zero.
  char value[MAX_PATH * 2] = "";
  DWORD size = sizeof value - 1, type = 0;
  if (RegQueryValueExA(key.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) ==
      ERROR_SUCCESS)
    program.assign(value, strnlen(value, size));
  if (program.empty() || GetFileAttributesA(program.c_str()) == INVALID_FILE_ATTRIBUTES) return {};
  return program;
}

// The browser that opens web pages, started directly with the address as its one argument.
HRESULT StartBrowser(const std::string& address) {
  std::string file_type = ClassesString(".htm", nullptr);
  if (file_type.empty()) return S_FALSE;
  std::string browser = ClassesString(file_type + "\\shell\\open\\command", nullptr);
  if (browser.empty()) return S_FALSE;
  std::string line = BrowserCommandLine(browser, address);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr,
                      nullptr, &si, &pi))
    return S_FALSE;
  // Closing the handles does not end the browser; it only gives up this process's hold on it.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return S_OK;
}

}  // namespace

HRESULT MsgObject::OpenLink(HWND owner, MsgLink* link) {
  return Guarded([&]() -> HRESULT {
    // Only links of this message: a pointer from elsewhere is refused, not followed.
    bool ours = false;
    // Compares addresses only, so a stale pointer is never dereferenced. The test for null matters
    // because a slot in links may be empty, and a null argument would match it.
    for (const auto& l : content_.links) ours = ours || (link && l.get() == link);
    if (!ours) return E_INVALIDARG;
    // Links come from downloaded files: what is judged is exactly what is handed over.
    LinkTarget target = ClassifyLink(link->url);
    // S_OK means something was started. A refusal or a failed start gives S_FALSE, and only a
    // registered program that fails to start also shows a message.
    switch (target.kind) {
      case LinkKind::kProgram: {
        // A program runs only when the system registers it under its name.
        std::string program = RegisteredProgram(target.target);
        if (program.empty()) return S_FALSE;
        SHELLEXECUTEINFOA run{};
        run.cbSize = sizeof run;
        run.fMask = SEE_MASK_FLAG_NO_UI;
        run.lpFile = program.c_str();
        run.nShow = SW_SHOWNORMAL;
        if (ShellExecuteExA(&run)) return S_OK;
        MessageBoxA(GetActiveWindow(), Resources().LoadText(IDS_LINK_NOT_STARTED).c_str(),
                    Resources().LoadText(IDS_LINK_CAPTION).c_str(),
                    MB_ICONINFORMATION | MB_SETFOREGROUND);
        return S_FALSE;
      }
      case LinkKind::kDocument:
        if (RegisteredTypeRunsCode(target.target)) return S_FALSE;
        return ShellOpen(owner, target.target) ? S_OK : S_FALSE;
      case LinkKind::kMail:
        return ShellOpen(owner, target.target) ? S_OK : S_FALSE;
      case LinkKind::kWeb:
        if (ShellOpen(owner, target.target)) return S_OK;
        // The error code must be read straight after ShellOpen, before another system call can
        // replace it. Lack of memory ends the attempt; other failures fall back to starting the
        // browser directly.
        if (GetLastError() == ERROR_NOT_ENOUGH_MEMORY) return S_FALSE;
        return StartBrowser(target.target);
      case LinkKind::kRefused:
        break;
    }
    return S_FALSE;
  });
}

HRESULT MsgObject::SaveAsText(LPCSTR path) {
  return Guarded([&]() -> HRESULT {
    if (!path || IsBadStringPtrA(path, UINT_PTR(-1))) return E_FAIL;
    // The text is made before the file is opened: nothing that can fail stands between opening
    // and closing it.
    std::string text = MessageAsText(content_);
    OwnedFile f(CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr));
    if (!f.valid()) return E_FAIL;
    DWORD written = 0;
    // An empty text counts as written and leaves an empty file. A write that stores fewer bytes
    // than asked is a failure, even if the call itself succeeds.
    bool ok =
        text.empty() || (WriteFile(f.get(), text.data(), DWORD(text.size()), &written, nullptr) &&
                         written == text.size());
    if (!f.Reset()) ok = false;
    return ok ? S_OK : E_FAIL;
  });
}

// The archive attribute marks a message as unread; Windows sets it when a file is created or
// written. The answer is 1 or 0 in an HRESULT, and both pass SUCCEEDED, so callers must compare
// the value.
HRESULT MsgObject::IsUnread() {
  return Guarded([&]() -> HRESULT {
    DWORD a = GetFileAttributesA(path_.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return E_FAIL;
    return (a & FILE_ATTRIBUTE_ARCHIVE) ? 1 : 0;
  });
}

HRESULT MsgObject::MarkRead(BOOL read) {
  return Guarded([&]() -> HRESULT {
    DWORD a = GetFileAttributesA(path_.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return E_FAIL;
    // Changes the one bit and keeps the others. When it is already as wanted, nothing is written,
    // so the call succeeds even where attributes cannot be set.
    DWORD want = read ? (a & ~DWORD(FILE_ATTRIBUTE_ARCHIVE)) : (a | FILE_ATTRIBUTE_ARCHIVE);
    if (want != a && !SetFileAttributesA(path_.c_str(), want)) return E_FAIL;
    return S_OK;
  });
}

// Answers 1 for writable and 0 for read-only, with a negative E_FAIL when the attributes cannot be
// read. A plain test for nonzero therefore takes the failure as writable.
HRESULT MsgObject::IsWritable() {
  return Guarded([&]() -> HRESULT {
    DWORD a = GetFileAttributesA(path_.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return E_FAIL;
    return (a & FILE_ATTRIBUTE_READONLY) ? 0 : 1;
  });
}

HRESULT MsgObject::SetReadOnly(BOOL read_only) {
  return Guarded([&]() -> HRESULT {
    DWORD a = GetFileAttributesA(path_.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return E_FAIL;
    DWORD want = read_only ? (a | FILE_ATTRIBUTE_READONLY) : (a & ~DWORD(FILE_ATTRIBUTE_READONLY));
    if (want != a && !SetFileAttributesA(path_.c_str(), want)) return E_FAIL;
    return S_OK;
  });
}

// With an expiration date the alert bits are added to those already in *flags, so the caller must
// initialise it. Without one, *flags is cleared and the result is S_FALSE.
HRESULT MsgObject::GetAlertState(DWORD* flags) {
  return Guarded([&]() -> HRESULT {
    if (!Writable(flags)) return E_INVALIDARG;
    if (content_.expiration == 0) {
      *flags = 0;
      return S_FALSE;
    }
    *flags |= AlertFlags(content_.expiration, content_.alert_before, content_.delete_after,
                         TodayDayNumber());
    return S_OK;
  });
}

// S_OK says the two identifiers are equal, S_FALSE that they differ.
HRESULT MsgObject::IsOtherMessage(IMsgObject* other) {
  return Guarded([&]() -> HRESULT {
    if (!Load()) return E_FAIL;
    if (!other) return E_INVALIDARG;
    int id = 0;
    HRESULT hr = other->GetId(&id);
    if (FAILED(hr)) return hr;
    return id == content_.id ? S_OK : S_FALSE;
  });
}

// The field numbers are the column numbers of GetDispInfo: 0 subject, 3 priority, 4 date. Any
// other field, or a value the other message cannot supply, leaves the result 0 and still returns
// S_OK.
HRESULT MsgObject::Compare(IMsgObject* other, int field, int* result) {
  return Guarded([&]() -> HRESULT {
    if (!Load()) return E_FAIL;
    if (!other || !Writable(result)) return E_INVALIDARG;
    *result = 0;
    switch (field) {
      case 0: {
        LPCSTR subject = nullptr;
        if (SUCCEEDED(other->GetSubject(&subject)) && subject)
          *result = CompareSubjects(content_.subject, subject, MbIcmp);
        break;
      }
      case 3: {
        int priority = 0;
        if (SUCCEEDED(other->GetPriority(&priority)))
          *result = ComparePriorities(content_.priority, priority);
        break;
      }
      case 4: {
        SYSTEMTIME theirs;
        FILETIME a, b;
        // The other message's time is the first operand, so the result is -1 when this message is
        // the newer one. If either message has no valid date, the conversion fails and the two
        // count as equal.
        if (SUCCEEDED(other->GetDate(&theirs)) && SystemTimeToFileTime(&theirs, &a) &&
            SystemTimeToFileTime(&stamp_, &b))
          *result = CompareFileTime(&a, &b);
        break;
      }
      default:
        break;
    }
    return S_OK;
  });
}

HRESULT MsgObject::GetDispInfo(NMLVDISPINFOA* info) {
  return Guarded([&]() -> HRESULT {
    // A failed load does not end the call here, since the row of an unreadable file is still
    // filled in below.
    const bool loaded = Load();
    if (!info || IsBadReadPtr(info, sizeof *info)) return loaded ? E_INVALIDARG : E_FAIL;
    LVITEMA& item = info->item;
    if (!(item.mask & LVIF_TEXT) || !item.pszText || item.cchTextMax <= 0 ||
        IsBadWritePtr(item.pszText, UINT_PTR(item.cchTextMax)))
      return loaded ? S_OK : E_FAIL;
    // The picture columns carry no text; an empty one keeps a list that reads the buffer anyway
    // from showing what was in it.
    if (item.iSubItem >= 1 && item.iSubItem <= 3) item.pszText[0] = 0;
    if (!loaded) {
      // A file that cannot be read still shows as one: its file name and the picture that says
      // it cannot be read, blank pictures and no date. The call still reports the failed load.
      switch (item.iSubItem) {
        case 0:
          // Without a separator find_last_of gives npos, and adding 1 wraps to 0, so the whole
          // path is shown.
          CopyCut(path_.substr(path_.find_last_of("\\/:") + 1), item.pszText, item.cchTextMax);
          if (item.mask & LVIF_IMAGE) item.iImage = kUnreadableImage;
          break;
        case 1:
        case 2:
        case 3:
          item.mask = LVIF_IMAGE;
          item.iImage = 6;
          break;
        case 4:
          item.pszText[0] = 0;
          break;
        default:
          break;
      }
      return E_FAIL;
    }
    switch (item.iSubItem) {
      case 0:
        CopyCut(content_.subject, item.pszText, item.cchTextMax);
        // Only a definite 1 shows the unread picture; a failed attribute query shows the read one.
        if (item.mask & LVIF_IMAGE) item.iImage = IsUnread() == 1 ? 0 : 1;
        break;
      case 1:
        item.mask = LVIF_IMAGE;
        item.iImage = content_.links.empty() ? 6 : 2;
        break;
      case 2:
        item.mask = LVIF_IMAGE;
        // Picture 3 appears only for a file known to be read-only; a failed query is nonzero and
        // leaves the column blank.
        item.iImage = IsWritable() != 0 ? 6 : 3;
        break;
      case 3: {
        static const int kImage[3] = {5, 6, 4};
        item.mask = LVIF_IMAGE;
        item.iImage = kImage[content_.priority];
        break;
      }
      case 4:
        CopyCut(DisplayDate(), item.pszText, item.cchTextMax);
        break;
      default:
        break;
    }
    return S_OK;
  });
}

HRESULT MsgObject::GetId(int* id) {
  return Guarded([&]() -> HRESULT {
    if (!Load()) return E_FAIL;
    if (!Writable(id)) return E_INVALIDARG;
    *id = content_.id;
    return S_OK;
  });
}

HRESULT MsgObject::GetPriority(int* priority) {
  return Guarded([&]() -> HRESULT {
    if (!Load()) return E_FAIL;
    if (!Writable(priority)) return E_INVALIDARG;
    *priority = content_.priority;
    return S_OK;
  });
}

// The pointer handed out leads into this object's own string: the caller must not free it, nor use
// it after releasing the message.
HRESULT MsgObject::GetSubject(LPCSTR* subject) {
  return Guarded([&]() -> HRESULT {
    if (!Load()) return E_FAIL;
    if (!Writable(subject)) return E_INVALIDARG;
    *subject = content_.subject.c_str();
    return S_OK;
  });
}

HRESULT MsgObject::GetBody(LPCSTR* body) {
  return Guarded([&]() -> HRESULT {
    if (!Load()) return E_FAIL;
    if (!Writable(body)) return E_INVALIDARG;
    *body = content_.body.c_str();
    return S_OK;
  });
}

// The time is local, not UTC. S_OK does not promise a date: a file name without a valid one leaves
// the month 0.
HRESULT MsgObject::GetDate(SYSTEMTIME* date) {
  return Guarded([&]() -> HRESULT {
    if (!Load()) return E_FAIL;
    if (!Writable(date)) return E_INVALIDARG;
    *date = stamp_;
    return S_OK;
  });
}

// Gives the full path as it was opened, without loading the file. The size must include the
// terminator, so a path of 10 bytes needs 11. It is checked before the pointer, so a null buffer
// of size 0 reports a buffer that is too small.
HRESULT MsgObject::GetFileName(LPSTR buffer, DWORD size) {
  return Guarded([&]() -> HRESULT {
    if (size < path_.size() + 1) return TYPE_E_BUFFERTOOSMALL;
    if (!buffer || IsBadWritePtr(buffer, size)) return E_INVALIDARG;
    std::memcpy(buffer, path_.c_str(), path_.size() + 1);
    return S_OK;
  });
}

}  // namespace zlmsg
