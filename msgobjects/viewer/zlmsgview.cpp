// zlmsgview: a host of the message library, as any host uses it (through COM only). Six tabs,
// one per filter; a list the current filter fills from a message folder; a preview of the
// selected message as saved as text; Print, Save as text and the link menu.
//   zlmsgview [FOLDER]     without a folder, a folder dialog asks for one
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "owned_handles.h"
#include "zlmsg.h"

namespace {

// The position in this table is the tab number, and filters_ and names_ follow the same order. The
// loop in OnCreate counts to 6 on its own, so a change in length must be made there too.
const GUID* const kFilterClasses[6] = {&CLSID_WhatsNewFilter, &CLSID_UnreadFilter,
                                       &CLSID_TipsFilter,     &CLSID_SupportFilter,
                                       &CLSID_UpgradeFilter,  &CLSID_UpdateFilter};
// The ids start at 100, clear of IDOK and IDCANCEL, which IsDialogMessageA sends as WM_COMMAND for
// Enter and Escape.
enum { kTabs = 100, kList, kPreview, kPrint, kSave, kLinks };
const char kTitle[] = "Message Viewer";

// The window keeps a bare pointer to this object, so the object must outlive the window. Each list
// item carries an IMsgObject pointer as its lParam, and the list's reference to it is given up in
// Handle when the item is deleted.
class Viewer {
 public:
  explicit Viewer(std::string folder) : folder_(std::move(folder)) {}
  bool Create(HINSTANCE instance);
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

 private:
  LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
  void OnCreate();
  void Layout();
  void ShowFilter(int index);
  void UpdateTitle();
  void ShowPreview();
  IMsgObject* Selected() const;
  void printbtnClick();
  void savebtnClick();
  void linksbtnClick();
  static int CALLBACK CompareItems(LPARAM a, LPARAM b, LPARAM column);

  std::string folder_;
  HWND hwnd_ = nullptr, tabs_ = nullptr, list_ = nullptr, preview_ = nullptr;
  HWND print_ = nullptr, save_ = nullptr, links_ = nullptr;
  // One entry per tab, empty where the filter's class could not be created.
  std::vector<zlmsg::ComRef<IMsgFilter>> filters_;
  std::vector<std::string> names_;
  // Stays -1 until the first ShowFilter. UpdateTitle uses it as an index into names_, so it must
  // not run earlier.
  int current_ = -1;
  int sort_column_ = -1;
};

// WM_CREATE is handled inside CreateWindowExA, so when this returns true the tabs, list, preview
// and buttons already exist.
bool Viewer::Create(HINSTANCE instance) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = Proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = "ZlmsgView";
  RegisterClassA(&wc);
  hwnd_ = CreateWindowExA(0, "ZlmsgView", kTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                          760, 560, nullptr, nullptr, instance, this);
  return hwnd_ != nullptr;
}

LRESULT CALLBACK Viewer::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* self = static_cast<Viewer*>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams);
    // CreateWindowExA has not returned yet, but OnCreate already needs hwnd_ as the parent of the
    // controls.
    self->hwnd_ = hwnd;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Viewer*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  // A message that comes before WM_NCCREATE finds no stored pointer and gets the default handling.
  return self ? self->Handle(msg, wp, lp) : DefWindowProcA(hwnd, msg, wp, lp);
}

void Viewer::OnCreate() {
  HINSTANCE inst = GetModuleHandleA(nullptr);
  HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  tabs_ = CreateWindowExA(0, WC_TABCONTROLA, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP,
                          0, 0, 100, 100, hwnd_, HMENU(kTabs), inst, nullptr);
  // The list and its header use the same image list. LVS_SHAREIMAGELISTS keeps the list view from
  // destroying it along with itself.
  list_ = CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "",
                          WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL |
                              LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS,
                          0, 0, 100, 100, hwnd_, HMENU(kList), inst, nullptr);
  SendMessageA(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES,
               LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES);
  // One image list for every filter: the first InitImages fills it.
  HIMAGELIST images = ImageList_Create(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                       ILC_COLOR32 | ILC_MASK, 12, 4);
  SendMessageA(list_, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));
  SendMessageA(reinterpret_cast<HWND>(SendMessageA(list_, LVM_GETHEADER, 0, 0)), HDM_SETIMAGELIST, 0,
               reinterpret_cast<LPARAM>(images));
  preview_ = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "",
                             WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY |
                                 ES_AUTOVSCROLL,
                             0, 0, 100, 100, hwnd_, HMENU(kPreview), inst, nullptr);
  print_ = CreateWindowExA(0, "BUTTON", "&Print...", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 90,
                           24, hwnd_, HMENU(kPrint), inst, nullptr);
  save_ = CreateWindowExA(0, "BUTTON", "&Save as text...", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0,
                          110, 24, hwnd_, HMENU(kSave), inst, nullptr);
  links_ = CreateWindowExA(0, "BUTTON", "&Links...", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 90,
                           24, hwnd_, HMENU(kLinks), inst, nullptr);
  for (HWND h : {tabs_, list_, preview_, print_, save_, links_})
    SendMessageA(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  for (int i = 0; i < 6; ++i) {
    zlmsg::ComRef<IMsgFilter> filter;
    filter.Fill([&](void** p) {
      return CoCreateInstance(*kFilterClasses[i], nullptr, CLSCTX_INPROC_SERVER, IID_IMsgFilter, p);
    });
    // The raw pointer is taken before the move, which hands the reference to filters_.
    IMsgFilter* f = filter.get();
    filters_.push_back(std::move(filter));
    // A filter that could not be created still gets a tab under this text, so that tab numbers
    // keep matching filters_ and names_.
    char name[128] = "(not registered)";
    if (f) f->GetName(name, sizeof name, nullptr);
    names_.push_back(name);
    TCITEMA tab{};
    tab.mask = TCIF_TEXT;
    tab.pszText = name;
    SendMessageA(tabs_, TCM_INSERTITEMA, WPARAM(i), reinterpret_cast<LPARAM>(&tab));
  }
  Layout();
}

void Viewer::Layout() {
  RECT rc;
  GetClientRect(hwnd_, &rc);
  const int pad = 6, buttons = 30;
  MoveWindow(tabs_, pad, pad, rc.right - 2 * pad, rc.bottom - 2 * pad - buttons, TRUE);
  // The same rectangle as the tab control, given as edges. TCM_ADJUSTRECT with FALSE shrinks it to
  // the area inside the tabs, where the list and preview go.
  RECT inner = {pad, pad, rc.right - pad, rc.bottom - pad - buttons};
  SendMessageA(tabs_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&inner));
  int height = inner.bottom - inner.top;
  // The list takes 11/20 of the height and the preview the rest after a gap of 4. With a height of
  // 440 the list gets 242, and the preview starts 246 down and is 194 high.
  MoveWindow(list_, inner.left, inner.top, inner.right - inner.left, height * 11 / 20, TRUE);
  MoveWindow(preview_, inner.left, inner.top + height * 11 / 20 + 4, inner.right - inner.left,
             height - height * 11 / 20 - 4, TRUE);
  int y = rc.bottom - pad - 24;
  MoveWindow(print_, pad, y, 90, 24, TRUE);
  MoveWindow(save_, pad + 96, y, 110, 24, TRUE);
  MoveWindow(links_, pad + 212, y, 90, 24, TRUE);
  // The list and preview are siblings of the tab control, not its children. It has to lie behind
  // them, or it would cover them.
  SetWindowPos(tabs_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// The files a filter's refresh looks at, for sizing the list before it fills.
int MessageFileCount(const std::string& folder) {
  std::string pattern = folder;
  if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/') pattern += '\\';
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((pattern + "*.Zl???").c_str(), &found);
  // No matching file and an unreadable folder both count as 0, which is harmless because the count
  // only sizes the list.
  if (find == INVALID_HANDLE_VALUE) return 0;
  int n = 0;
  do {
    if (!(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN))) ++n;
  } while (FindNextFileA(find, &found));
  FindClose(find);
  return n;
}

// Index must be a valid tab number. The old items go first, while the folder and columns are set
// before InitImages because that call also fills the list. Without a filter the list stays empty
// and the title shows a count of 0.
void Viewer::ShowFilter(int index) {
  SendMessageA(list_, LVM_DELETEALLITEMS, 0, 0);  // the host releases each item's message
  SetWindowTextA(preview_, "");
  current_ = index;
  sort_column_ = -1;
  IMsgFilter* f = filters_[size_t(index)].get();
  if (f) {
    f->SetFolder(folder_.c_str());
    f->InitColumns(list_);
    // A large folder fills the list in one go: no repaint or scroll bar update per item, and
    // room for every message file allocated up front.
    SendMessageA(list_, WM_SETREDRAW, FALSE, 0);
    SendMessageA(list_, LVM_SETITEMCOUNT, WPARAM(MessageFileCount(folder_)), 0);
    f->InitImages(list_);  // fills the pictures once, then refreshes the list
    // Drawing must be switched on again before the list is invalidated, since nothing added in
    // between has been painted.
    SendMessageA(list_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list_, nullptr, TRUE);
  }
  UpdateTitle();
}

void Viewer::UpdateTitle() {
  int count = int(SendMessageA(list_, LVM_GETITEMCOUNT, 0, 0));
  std::string title = std::string(kTitle) + " - " + names_[size_t(current_)] + " (" +
                      std::to_string(count) + ")";
  SetWindowTextA(hwnd_, title.c_str());
}

// Returns the pointer held by the selected item without adding a reference, so the caller must not
// release it or keep it after the item is deleted. Null when nothing is selected.
IMsgObject* Viewer::Selected() const {
  int index = int(SendMessageA(list_, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
  if (index < 0) return nullptr;
  LVITEMA item{};
  item.mask = LVIF_PARAM;
  item.iItem = index;
  SendMessageA(list_, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
  return reinterpret_cast<IMsgObject*>(item.lParam);
}

// The preview is the message exactly as Save as text writes it.
void Viewer::ShowPreview() {
  IMsgObject* m = Selected();
  if (!m) {
    SetWindowTextA(preview_, "");
    return;
  }
  char dir[MAX_PATH], file[MAX_PATH];
  GetTempPathA(sizeof dir, dir);
  // With 0 as the number, Windows picks a free name and creates the file, so it has to be deleted
  // below even if saving fails.
  GetTempFileNameA(dir, "zlv", 0, file);
  std::string text;
  if (SUCCEEDED(m->SaveAsText(file))) {
    HANDLE h = CreateFileA(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      DWORD size = GetFileSize(h, nullptr), got = 0;
      text.resize(size);
      if (size && !ReadFile(h, &text[0], size, &got, nullptr)) text.clear();
      CloseHandle(h);
    }
  }
  DeleteFileA(file);
  // If saving or opening failed, text is still empty and the preview is cleared instead of keeping
  // the previous message.
  SetWindowTextA(preview_, text.c_str());
}

// The list view passes the lParam of two items, which are their messages, and the column given to
// LVM_SORTITEMS. If Compare sets no result, the two count as equal.
int CALLBACK Viewer::CompareItems(LPARAM a, LPARAM b, LPARAM column) {
  int result = 0;
  reinterpret_cast<IMsgObject*>(a)->Compare(reinterpret_cast<IMsgObject*>(b), int(column), &result);
  return result;
}

void Viewer::printbtnClick() {
  IMsgObject* m = Selected();
  if (!m) return;
  PRINTDLGA pd{};
  pd.lStructSize = sizeof pd;
  pd.hwndOwner = hwnd_;
  pd.Flags = PD_RETURNDC | PD_NOPAGENUMS | PD_NOSELECTION;
  // Zero means the user cancelled or the dialog failed, and neither is reported.
  if (!PrintDlgA(&pd)) return;
  m->Print(&pd);
  // PD_RETURNDC makes the device context ours to delete, and the two global blocks the dialog
  // allocated are ours to free.
  if (pd.hDC) DeleteDC(pd.hDC);
  if (pd.hDevMode) GlobalFree(pd.hDevMode);
  if (pd.hDevNames) GlobalFree(pd.hDevNames);
}

void Viewer::savebtnClick() {
  IMsgObject* m = Selected();
  if (!m) return;
  char path[MAX_PATH] = "message.txt";
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = hwnd_;
  // Pairs of label and pattern. The list ends with two null characters, the last one written here
  // and the one the compiler adds.
  ofn.lpstrFilter = "Text files (*.txt)\0*.txt\0All files\0*.*\0";
  ofn.lpstrFile = path;
  ofn.nMaxFile = sizeof path;
  ofn.lpstrDefExt = "txt";
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
  // Cancelling the dialog skips the save, so the message box appears only when SaveAsText itself
  // failed.
  if (GetSaveFileNameA(&ofn) && FAILED(m->SaveAsText(path)))
    MessageBoxA(hwnd_, "The message could not be saved.", kTitle, MB_ICONEXCLAMATION);
}

void Viewer::linksbtnClick() {
  IMsgObject* m = Selected();
  if (!m) return;
  RECT rc;
  GetWindowRect(links_, &rc);
  // GetWindowRect gives screen coordinates, so the menu is placed at the lower left corner of the
  // button.
  POINT at{rc.left, rc.bottom};
  m->ShowLinkMenu(hwnd_, &at, TPM_LEFTALIGN);
}

LRESULT Viewer::Handle(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE:
      OnCreate();
      return 0;
    case WM_SIZE:
      // A size message can only be laid out once OnCreate has made the controls.
      if (tabs_) Layout();
      return 0;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case kPrint: printbtnClick(); return 0;
        case kSave: savebtnClick(); return 0;
        case kLinks: linksbtnClick(); return 0;
      }
      break;
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(lp);
      if (hdr->hwndFrom == tabs_ && hdr->code == TCN_SELCHANGE) {
        // The tab is read from the control, not from the notification, which lets WinMain send a
        // bare header to fill the first list.
        ShowFilter(int(SendMessageA(tabs_, TCM_GETCURSEL, 0, 0)));
        return 0;
      }
      if (hdr->hwndFrom != list_) break;
      switch (hdr->code) {
        case LVN_GETDISPINFOA: {
          auto* info = reinterpret_cast<NMLVDISPINFOA*>(lp);
          if (auto* m = reinterpret_cast<IMsgObject*>(info->item.lParam)) m->GetDispInfo(info);
          return 0;
        }
        case LVN_DELETEITEM:
          if (auto* m = reinterpret_cast<IMsgObject*>(reinterpret_cast<NMLISTVIEW*>(lp)->lParam))
            m->Release();
          return 0;
        case LVN_DELETEALLITEMS:
          // Returning TRUE would suppress the LVN_DELETEITEM notifications, and the messages would
          // never be released.
          return FALSE;  // each item's LVN_DELETEITEM releases its message
        case LVN_COLUMNCLICK:
          sort_column_ = reinterpret_cast<NMLISTVIEW*>(lp)->iSubItem;
          SendMessageA(list_, LVM_SORTITEMS, WPARAM(sort_column_),
                       reinterpret_cast<LPARAM>(CompareItems));
          return 0;
        case LVN_ITEMCHANGED:
          // Both losing and gaining the selection arrive here. ShowPreview asks the list what is
          // selected now, so the last notification leaves the right text.
          if (reinterpret_cast<NMLISTVIEW*>(lp)->uChanged & LVIF_STATE) ShowPreview();
          return 0;
      }
      break;
    }
    case WM_DESTROY:
      // The child windows still exist during WM_DESTROY, so the list can still notify this window
      // and have its messages released before COM is shut down.
      SendMessageA(list_, LVM_DELETEALLITEMS, 0, 0);
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(hwnd_, msg, wp, lp);
}

std::string AskFolder() {
  BROWSEINFOA bi{};
  char name[MAX_PATH] = "";
  bi.pszDisplayName = name;
  bi.lpszTitle = "Choose a message folder";
  bi.ulFlags = BIF_RETURNONLYFSDIRS;
  LPITEMIDLIST pidl = SHBrowseForFolderA(&bi);
  // Cancelling gives an empty string, which makes WinMain leave with code 1. A choice without a
  // file system path also ends up empty.
  if (!pidl) return {};
  char path[MAX_PATH] = "";
  SHGetPathFromIDListA(pidl, path);
  CoTaskMemFree(pidl);
  return path;
}

}  // namespace

// Returns 2 when COM cannot start, 1 when there is no folder or window, and otherwise the code
// posted with WM_QUIT, which is 0.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  if (FAILED(CoInitialize(nullptr))) return 2;
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES | ICC_TAB_CLASSES};
  InitCommonControlsEx(&icc);
  std::string folder = __argc > 1 ? __argv[1] : AskFolder();
  int code = 1;
  if (!folder.empty()) {
    // The inner block destroys the viewer, and the filter references with it, before
    // CoUninitialize.
    Viewer viewer(folder);
    if (viewer.Create(instance)) {
      ShowWindow(FindWindowA("ZlmsgView", nullptr), show);
      SendMessageA(FindWindowA("ZlmsgView", nullptr), WM_SIZE, 0, 0);
      MSG msg;
      HWND main = FindWindowA("ZlmsgView", nullptr);
      // The first filter fills the list at once.
      NMHDR hdr{GetDlgItem(main, kTabs), UINT_PTR(kTabs), UINT(TCN_SELCHANGE)};
      SendMessageA(main, WM_NOTIFY, kTabs, reinterpret_cast<LPARAM>(&hdr));
      while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        // Handles the Tab key between controls with WS_TABSTOP. A message it has processed must
        // not be dispatched a second time.
        if (!IsDialogMessageA(main, &msg)) {
          TranslateMessage(&msg);
          DispatchMessageA(&msg);
        }
      }
      code = int(msg.wParam);
    }
  }
  CoUninitialize();
  return code;
}
