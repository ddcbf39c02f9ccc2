#include "msg_filter.h"

#include <mbstring.h>
#include <winternl.h>

#include <cstring>
#include <new>
#include <unordered_set>
#include <utility>

#include "message_content.h"
#include "msg_object.h"
#include "owned_handles.h"
#include "resource_ids.h"
#include "storage_format.h"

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
  // The rule's texts are loaded as it is made: running out of memory there means no rule.
  try {
    switch (kind) {
      case RuleKind::kWhatsNew:
        return std::make_unique<Rule>(IDS_FILTER_WHATS_NEW, 0, "", MessageKind::kOther, false);
      case RuleKind::kUnread:
        return std::make_unique<Rule>(IDS_FILTER_UNREAD, 0, "", MessageKind::kOther, true);
      case RuleKind::kTips:
        return std::make_unique<Rule>(IDS_FILTER_TIPS, IDS_ABOUT_TIPS, "Tips and Tricks",
                                      MessageKind::kTips, false);
      case RuleKind::kSupport:
        return std::make_unique<Rule>(IDS_FILTER_SUPPORT, IDS_ABOUT_SUPPORT, "Service and Support",
                                      MessageKind::kSupport, false);
      case RuleKind::kUpgrade:
        return std::make_unique<Rule>(IDS_FILTER_UPGRADES, IDS_ABOUT_UPGRADES,
                                      "Upgrade Notification", MessageKind::kUpgrade, false);
      case RuleKind::kUpdate:
        return std::make_unique<Rule>(IDS_FILTER_UPDATES, IDS_ABOUT_UPDATES,
                                      "Skyfetch Notification", MessageKind::kUpdate, false);
    }
  } catch (const std::bad_alloc&) {
  }
  return nullptr;
}

MsgFilter::~MsgFilter() { ReleaseHeld(); }

HRESULT MsgFilter::QueryInterface(REFIID riid, void** ppv) {
  return Guarded([&]() -> HRESULT {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMsgFilter)) {
      *ppv = static_cast<IMsgFilter*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  });
}

ULONG MsgFilter::AddRef() { return ++refs_; }

ULONG MsgFilter::Release() {
  ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

HRESULT MsgFilter::SetFolder(LPCSTR folder) {
  return Guarded([&]() -> HRESULT {
    if (!folder || IsBadStringPtrA(folder, UINT_PTR(-1)) || !*folder) return E_INVALIDARG;
    folder_ = folder;
    DWORD a = GetFileAttributesA(folder);
    return (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) ? S_OK : MSG_E_NOFOLDER;
  });
}

HRESULT MsgFilter::CopyText(const std::string& text, LPSTR buffer, DWORD size) {
  if (!rule_) return E_OUTOFMEMORY;
  if (!buffer || size < text.size() + 1 || IsBadWritePtr(buffer, size)) return E_INVALIDARG;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return S_OK;
}

HRESULT MsgFilter::GetName(LPSTR buffer, DWORD size, DWORD* reserved) {
  return Guarded([&]() -> HRESULT {
    if (!rule_) return E_OUTOFMEMORY;
    HRESULT hr = CopyText(rule_->Name(), buffer, size);
    if (SUCCEEDED(hr) && reserved && !IsBadWritePtr(reserved, sizeof *reserved)) *reserved = 0;
    return hr;
  });
}

HRESULT MsgFilter::GetDescription(LPSTR buffer, DWORD size) {
  return Guarded([&]() -> HRESULT {
    return rule_ ? CopyText(rule_->Description(), buffer, size) : E_OUTOFMEMORY;
  });
}

HRESULT MsgFilter::GetTypeName(LPSTR buffer, DWORD size) {
  return Guarded([&]() -> HRESULT {
    return rule_ ? CopyText(rule_->TypeName(), buffer, size) : E_OUTOFMEMORY;
  });
}

namespace {

// The application-starting cursor for the duration of a scope; the previous one comes back on
// every exit.
class BusyCursor {
 public:
  BusyCursor() : previous_(SetCursor(LoadCursor(nullptr, IDC_APPSTARTING))) {}
  ~BusyCursor() { SetCursor(previous_); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

 private:
  HCURSOR previous_;
};

// COM on the calling thread for one call, balanced when it was started here.
class ComScope {
 public:
  ComScope() : started_(SUCCEEDED(CoInitialize(nullptr))) {}
  ~ComScope() {
    if (started_) {
      CoFreeUnusedLibraries();
      CoUninitialize();
    }
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  bool started_;
};

// The message class object as CoCreateInstance would find it (an emulating class included), held
// for the duration of a refresh; empty when COM cannot provide it.
ComRef<IClassFactory> MessageClassObject() {
  CLSID clsid = CLSID_MsgObject, treat;
  if (CoGetTreatAsClass(CLSID_MsgObject, &treat) == S_OK) clsid = treat;
  ComRef<IClassFactory> factory;
  factory.Fill([&](void** p) {
    return CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, p);
  });
  return factory;
}

// A new message object.
ComRef<IMsgObject> NewMessage() {
  ComRef<IMsgObject> message;
  message.Fill([](void** p) {
    return CoCreateInstance(CLSID_MsgObject, nullptr, CLSCTX_INPROC_SERVER, IID_IMsgObject, p);
  });
  return message;
}

// From the class object a refresh asked COM for once: the same server, without looking the class
// up in the registry again for every file.
ComRef<IMsgObject> NewMessage(IClassFactory* factory) {
  ComRef<IMsgObject> message;
  if (factory)
    message.Fill([&](void** p) { return factory->CreateInstance(nullptr, IID_IMsgObject, p); });
  return message;
}

IMsgObject* ItemMessage(HWND list, int index) {
  LVITEMA item{};
  item.mask = LVIF_PARAM;
  item.iItem = index;
  if (!SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return nullptr;
  return reinterpret_cast<IMsgObject*>(item.lParam);
}

bool SamePath(const char* a, const char* b) {
  return _mbsicmp(reinterpret_cast<const unsigned char*>(a),
                  reinterpret_cast<const unsigned char*>(b)) == 0;
}

// Whether a list item's message already stands for this file.
bool Listed(HWND list, const char* path) {
  int count = int(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    IMsgObject* m = ItemMessage(list, i);
    char name[MAX_PATH];
    if (m && SUCCEEDED(m->GetFileName(name, sizeof name)) && SamePath(name, path)) return true;
  }
  return false;
}

bool Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

// A path folded for comparison without regard to case (multibyte aware), for the set of files
// that a refresh finds listed already.
std::string Folded(const char* path) {
  std::string s = path;
  _mbsupr(reinterpret_cast<unsigned char*>(&s[0]));
  return s;
}

// Reads the files of one folder by name relative to an open handle of the folder: the system
// then neither converts nor resolves the folder's path again for every file, which is most of
// what a message load costs beyond the reading itself. Where the system has no such call (or the
// folder cannot be opened so), nothing is read here and each file is read by its path.
class FolderReader {
 public:
  explicit FolderReader(const std::string& folder) {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    if (!ntdll) return;
    open_ = reinterpret_cast<OpenFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtOpenFile")));
    read_ = reinterpret_cast<ReadFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtReadFile")));
    close_ = reinterpret_cast<CloseFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtClose")));
    if (!open_ || !read_ || !close_) return;
    HANDLE dir = CreateFileA(folder.c_str(), FILE_LIST_DIRECTORY,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (dir != INVALID_HANDLE_VALUE) dir_ = dir;
  }
  ~FolderReader() {
    if (dir_) CloseHandle(dir_);
  }
  FolderReader(const FolderReader&) = delete;
  FolderReader& operator=(const FolderReader&) = delete;

  // The whole file as the folder listed it, opened and shared as a load opens it by path. False
  // when it cannot be read so or its size has changed since: the load then reads it by path.
  bool Read(const WIN32_FIND_DATAA& found, std::vector<uint8_t>& out) {
    if (!dir_ || found.nFileSizeHigh || found.nFileSizeLow > kMaxFileSize) return false;
    wchar_t name[MAX_PATH];
    int n = MultiByteToWideChar(AreFileApisANSI() ? CP_ACP : CP_OEMCP, 0, found.cFileName, -1,
                                name, MAX_PATH);
    if (n <= 1) return false;
    UNICODE_STRING text;
    text.Buffer = name;
    text.Length = text.MaximumLength = USHORT((n - 1) * sizeof(wchar_t));
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, dir_, nullptr);
    // One byte more than listed, so that a file that has grown since reads short of it. Made
    // room for before the file is opened: nothing that can fail stands between open and close.
    const DWORD size = found.nFileSizeLow;
    out.resize(size_t(size) + 1);
    IO_STATUS_BLOCK io{};
    HANDLE file = nullptr;
    if (open_(&file, GENERIC_READ | SYNCHRONIZE, &attributes, &io, FILE_SHARE_READ,
              kSynchronousNonDirectory) < 0)
      return false;
    LARGE_INTEGER start{};
    LONG status = read_(file, nullptr, nullptr, nullptr, &io, out.data(), size + 1, &start, nullptr);
    close_(file);
    ULONG_PTR got = status >= 0 ? io.Information : 0;
    if (status < 0 && !(status == kEndOfFile && size == 0)) return false;
    if (got != size) return false;
    out.resize(size);
    return true;
  }

 private:
  using OpenFn = LONG(NTAPI*)(HANDLE*, ACCESS_MASK, OBJECT_ATTRIBUTES*, IO_STATUS_BLOCK*, ULONG,
                              ULONG);
  using ReadFn = LONG(NTAPI*)(HANDLE, HANDLE, void*, void*, IO_STATUS_BLOCK*, void*, ULONG,
                              LARGE_INTEGER*, ULONG*);
  using CloseFn = LONG(NTAPI*)(HANDLE);
  static constexpr ULONG kSynchronousNonDirectory = 0x20 | 0x40;  // FILE_SYNCHRONOUS_IO_NONALERT,
                                                                  // FILE_NON_DIRECTORY_FILE
  static constexpr LONG kEndOfFile = LONG(0xC0000011);            // STATUS_END_OF_FILE
  OpenFn open_ = nullptr;
  ReadFn read_ = nullptr;
  CloseFn close_ = nullptr;
  HANDLE dir_ = nullptr;
};

}  // namespace

bool MsgFilter::AcceptsNew(IMsgObject* message, const std::unordered_set<int>* held_ids) {
  if (!rule_->Accept(message)) return false;
  if (held_ids) {
    // The same test as IsOtherMessage against each held message, by a set of their identifiers.
    int id = 0;
    return FAILED(message->GetId(&id)) || held_ids->count(id) == 0;
  }
  for (IMsgObject* held : held_)
    if (message->IsOtherMessage(held) == S_OK) return false;
  return true;
}

bool MsgFilter::Insert(HWND list, IMsgObject* message) {
  LVITEMA item{};
  item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
  item.iItem = 0;
  item.pszText = LPSTR_TEXTCALLBACKA;
  item.iImage = I_IMAGECALLBACK;
  item.lParam = reinterpret_cast<LPARAM>(message);
  int index = int(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
  if (index < 0) return false;
  // The item holds its own reference from here on; the host releases it when the item goes.
  message->AddRef();
  held_.push_back(message);
  message->AddRef();
  // Every column's text comes from the message, the date column included.
  for (int sub = 1; sub <= 4; ++sub) {
    LVITEMA text{};
    text.iSubItem = sub;
    text.pszText = LPSTR_TEXTCALLBACKA;
    SendMessageA(list, LVM_SETITEMTEXTA, WPARAM(index), reinterpret_cast<LPARAM>(&text));
  }
  return true;
}

void MsgFilter::ReleaseHeld() {
  for (IMsgObject* m : held_) m->Release();
  held_.clear();
}

namespace {

constexpr int kPictureColumnWidth = 21;
constexpr int kMinSubjectWidth = 60;
// Room a list view cell and its header keep beside a text (the header's picture included).
constexpr int kCellMargin = 14, kHeaderMargin = 16 + 14;

// The width the received date needs in the list's font: the widest of a week of two-digit days
// late in a year, at a two-digit hour, as the messages format them, or the column's caption.
int DateColumnWidth(HWND list) {
  int widest = 0;
  for (WORD day = 22; day <= 28; ++day) {
    SYSTEMTIME t{};
    t.wYear = 2028;
    t.wMonth = 12;
    t.wDay = day;
    t.wHour = 22;
    t.wMinute = 58;
    FILETIME f;
    if (SystemTimeToFileTime(&t, &f)) FileTimeToSystemTime(&f, &t);  // fills in the weekday
    std::string text = DisplayDateText(t);
    int w = int(SendMessageA(list, LVM_GETSTRINGWIDTHA, 0, reinterpret_cast<LPARAM>(text.c_str())));
    if (w + kCellMargin > widest) widest = w + kCellMargin;
  }
  std::string caption = Resources().LoadText(IDS_COLUMN_RECEIVED);
  int w =
      int(SendMessageA(list, LVM_GETSTRINGWIDTHA, 0, reinterpret_cast<LPARAM>(caption.c_str())));
  return w + kHeaderMargin > widest ? w + kHeaderMargin : widest;
}

}  // namespace

HRESULT MsgFilter::InitColumns(HWND list) {
  return Guarded([&]() -> HRESULT {
    if (!IsWindow(list)) return E_INVALIDARG;
    LVCOLUMNA probe{};
    probe.mask = LVCF_WIDTH;
    if (SendMessageA(list, LVM_GETCOLUMNA, 0, reinterpret_cast<LPARAM>(&probe))) return S_OK;
    RECT client{};
    GetClientRect(list, &client);
    std::string subject = Resources().LoadText(IDS_COLUMN_SUBJECT),
                received = Resources().LoadText(IDS_COLUMN_RECEIVED);
    // The date column as wide as the widest date it can show; the subject takes the rest of the
    // list, room for a vertical scroll bar kept, so that no column reaches past the list.
    const int date_width = DateColumnWidth(list);
    int subject_width = int(client.right - client.left) - GetSystemMetrics(SM_CXVSCROLL) -
                        3 * kPictureColumnWidth - date_width;
    if (subject_width < kMinSubjectWidth) subject_width = kMinSubjectWidth;
    struct Column {
      int format;
      int width;
      const std::string* text;
      int image;
    } columns[5] = {
        {0x9000, subject_width, &subject, 6},      {0x8002, kPictureColumnWidth, nullptr, 7},
        {0x8002, kPictureColumnWidth, nullptr, 8}, {0x8002, kPictureColumnWidth, nullptr, 9},
        {0x9000, date_width, &received, 6},
    };
    for (int i = 0; i < 5; ++i) {
      char empty[1] = "";
      LVCOLUMNA col{};
      col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM | LVCF_IMAGE;
      col.fmt = columns[i].format;
      col.cx = columns[i].width;
      col.pszText = columns[i].text ? const_cast<char*>(columns[i].text->c_str()) : empty;
      col.iSubItem = i;
      col.iImage = columns[i].image;
      SendMessageA(list, LVM_INSERTCOLUMNA, WPARAM(i), reinterpret_cast<LPARAM>(&col));
    }
    LVCOLUMNA first{};
    first.mask = LVCF_FMT;
    if (SendMessageA(list, LVM_GETCOLUMNA, 0, reinterpret_cast<LPARAM>(&first))) {
      first.fmt |= LVCFMT_BITMAP_ON_RIGHT;
      SendMessageA(list, LVM_SETCOLUMNA, 0, reinterpret_cast<LPARAM>(&first));
    }
    return S_OK;
  });
}

HRESULT MsgFilter::InitImages(HWND list) {
  return Guarded([&]() -> HRESULT {
    if (!IsWindow(list)) return E_INVALIDARG;
    if (!rule_) return E_OUTOFMEMORY;
    {
      BusyCursor busy;
      HIMAGELIST images =
          reinterpret_cast<HIMAGELIST>(SendMessageA(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
      if (images && ImageList_GetImageCount(images) == 0) {
        // The twelve pictures at their fixed positions, then the one of a file that cannot be
        // read (kUnreadableImage).
        static const UINT kIcons[13] = {
            IDI_UNREAD,          IDI_READ,          IDI_HAS_LINKS,
            IDI_READ_ONLY,       IDI_PRIORITY_HIGH, IDI_PRIORITY_LOW,
            IDI_BLANK,           IDI_HEADER_LINKS,  IDI_HEADER_READ_ONLY,
            IDI_HEADER_PRIORITY, IDI_ATTACHMENT,    IDI_DOCUMENT,
            kUnreadableIcon};
        for (UINT id : kIcons) {
          HICON icon = Resources().LoadIconResource(id);
          if (!icon) continue;
          ImageList_ReplaceIcon(images, -1, icon);
          DestroyIcon(icon);
        }
      }
    }
    return Refresh(list);
  });
}

HRESULT MsgFilter::AddMessage(HWND list, LPCSTR path) {
  return Guarded([&]() -> HRESULT {
    if (!path || IsBadStringPtrA(path, UINT_PTR(-1)) || !*path) return E_INVALIDARG;
    if (!rule_) return E_OUTOFMEMORY;
    if (Listed(list, path)) return S_FALSE;
    ComScope com;
    ComRef<IMsgObject> message = NewMessage();
    if (!message.get()) return E_FAIL;
    if (FAILED(message.get()->Open(path, FALSE))) return S_FALSE;
    if (!AcceptsNew(message.get())) return S_FALSE;
    DWORD flags = 0;
    message.get()->GetAlertState(&flags);
    if (flags & DELETE_DUE_FLAG) return S_FALSE;
    return Insert(list, message.get()) ? S_OK : E_UNEXPECTED;
  });
}

HRESULT MsgFilter::Refresh(HWND list) {
  return Guarded([&]() -> HRESULT {
    if (!IsWindow(list)) return E_INVALIDARG;
    if (!rule_) return E_OUTOFMEMORY;
    BusyCursor busy;
    ReleaseHeld();
    for (int i = int(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)) - 1; i >= 0; --i) {
      IMsgObject* m = ItemMessage(list, i);
      char name[MAX_PATH];
      if (!m || FAILED(m->GetFileName(name, sizeof name))) continue;
      if (Exists(name) && rule_->Accept(m)) {
        m->AddRef();
        held_.push_back(m);
      } else {
        SendMessageA(list, LVM_DELETEITEM, WPARAM(i), 0);
      }
    }
    std::string folder = folder_;
    if (folder.empty()) return S_OK;
    // What is listed and held already, as sets, so a large folder takes linear time.
    std::unordered_set<std::string> listed;
    for (int i = 0, n = int(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)); i < n; ++i) {
      IMsgObject* m = ItemMessage(list, i);
      char name[MAX_PATH];
      if (m && SUCCEEDED(m->GetFileName(name, sizeof name))) listed.insert(Folded(name));
    }
    std::unordered_set<int> held_ids;
    for (IMsgObject* m : held_) {
      int id = 0;
      if (SUCCEEDED(m->GetId(&id))) held_ids.insert(id);
    }
    if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
    WIN32_FIND_DATAA found;
    OwnedFind find(FindFirstFileA((folder + "*.Zl???").c_str(), &found));
    if (!find.valid()) return S_OK;
    ComRef<IClassFactory> messages = MessageClassObject();
    FolderReader reader(folder);
    std::vector<uint8_t> bytes;
    do {
      if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN)) continue;
      std::string path = folder + found.cFileName;
      std::string folded = Folded(path.c_str());
      if (listed.count(folded)) continue;
      ComRef<IMsgObject> message = NewMessage(messages.get());
      if (!message.get()) continue;
      // A file that cannot be read still shows. Our own message objects take the bytes read here;
      // any other (or a file not read here) opens by its path.
      ComRef<IMsgObject> own;
      if (reader.Read(found, bytes) &&
          own.Fill([&](void** p) { return message.get()->QueryInterface(IID_OwnMsgObject, p); })) {
        static_cast<MsgObject*>(own.get())->OpenRead(path.c_str(), bytes);
      } else {
        message.get()->Open(path.c_str(), FALSE);
      }
      if (!AcceptsNew(message.get(), &held_ids)) continue;
      DWORD flags = 0;
      message.get()->GetAlertState(&flags);
      if (flags & DELETE_DUE_FLAG) {
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
        continue;
      }
      if (Insert(list, message.get())) {
        listed.insert(std::move(folded));
        int id = 0;
        if (SUCCEEDED(message.get()->GetId(&id))) held_ids.insert(id);
      }
    } while (FindNextFileA(find.get(), &found));
    return S_OK;
  });
}

HRESULT MsgFilter::Reserved(LPARAM) { return E_NOTIMPL; }

}  // namespace zlmsg
