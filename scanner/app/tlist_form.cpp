/*
 * Builds and runs two modal windows over tables that the caller owns and keeps alive while they
 * are open. ShowModal creates the window and its controls, fills them, and hands control to
 * ui::RunModal until HandleMessage sets done_; only then is the window destroyed. In the list
 * window a click and a quick-search hit both end in SelectTrojan, which rewrites the text pane
 * through AppendText. Line i of the list box stands for entry i of the trojan table, and the
 * lookup relies on that. DetailsText and QuickSearchIndex touch no window, so they work on the
 * tables alone.
 */
#include "tlist_form.h"

#include <commctrl.h>
#include <richedit.h>
#include <shellapi.h>

#include "form_ids.h"
#include "platform/ascii.h"
#include "ui/controls.h"
#include "ui/modal.h"

namespace {

constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
constexpr int kListClientW = 460;
constexpr int kCloseTop = 296, kCloseH = 25;

// The rich text box of the system: version 2 where it exists, else the first one.
const char* RichEditClass() {
  // Loading the library is what registers the window class, so the handle is deliberately left
  // open: the class must stay available while a control uses it. With neither library present, a
  // plain EDIT still shows the text, but without colours or sizes.
  if (LoadLibraryA("riched20.dll")) return "RichEdit20A";
  if (LoadLibraryA("riched32.dll")) return "RichEdit";
  return "EDIT";
}

}  // namespace

// Scans in table order and returns the first match, which the caller uses directly as a list box
// line. With the names "Acid", "BackDoor" and "Bad", the text "ba" gives 1 and "bad" gives 2.
int QuickSearchIndex(const tarnex::ttrojans& trojans, const std::string& text) {
  if (text.empty()) return -1;
  const std::string s = platform::AsciiLower(text);
  for (int i = 0; i < trojans.count; ++i) {
    const std::string& name = trojans.trojan[i].name;
    // The length test comes first so that a name shorter than the search text cannot match by its
    // whole length.
    if (name.size() >= s.size() && platform::AsciiLower(name.substr(0, s.size())) == s) return i;
  }
  return -1;
}

std::string DetailsText(const tarnex::tcleanlist& list) {
  std::string out;
  for (int i = 0; i < list.count; ++i) {
    const tarnex::tcleanlistrec& r = list.recs[i];
    out += r.name + "\r\n";
    if (r.cleaned) {
      out += " * Cleaned\r\n";
    } else {
      // Registry and rename entries are left out, so an uncleaned record without file entries
      // shows just its name and the empty line.
      for (int e = 0; e < r.count; ++e)
        if (r.entries[e].cleanid == 1) out += " * " + r.entries[e].primary + "\r\n";
    }
    out += "\r\n";
  }
  return out;
}

// --- Ttlist

Ttlist::Ttlist(const tarnex::ttrojans& trojans, StatusFn status, std::string link_address)
    : trojans_(trojans), status_(std::move(status)), link_address_(std::move(link_address)) {}

void Ttlist::ShowModal(HWND owner, const std::string& search) {
  // 296 + 25 + 25 = 346 pixels of client height: the top of the close button, its height and a
  // margin below it.
  const int client_h = kCloseTop + kCloseH + 25;
  SIZE outer = ui::OuterSize(kListClientW, client_h, kStyle, kExStyle, false);
  POINT at = ui::CentredOnScreen(outer.cx, outer.cy);
  if (!CreateWindowObject(TARNEX_TLIST_CLASS, "Trojan List", kStyle, kExStyle, at.x, at.y, outer.cx,
                          outer.cy, owner))
    return;
  HWND h = hwnd();
  // The style has no LBS_SORT: sorting would break the match between line numbers and table
  // indexes.
  trojanlist_ =
      ui::MakeControl(h, "LISTBOX", "", WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
                      8, 8, 180, 280, kIdTListList, WS_EX_CLIENTEDGE);
  listfont_ = CreateFontA(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
  if (listfont_) SendMessageA(trojanlist_, WM_SETFONT, reinterpret_cast<WPARAM>(listfont_), FALSE);
  SendMessageA(trojanlist_, LB_SETITEMHEIGHT, 0, 16);
  display_ = ui::MakeControl(h, RichEditClass(), "",
                             WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 196, 8, 256,
                             246, kIdTListDisplay, WS_EX_CLIENTEDGE);
  ui::MakeLabel(h, "Quick Search:", 196, 266, 80, 17);
  quicksearch_ = ui::MakeEdit(h, "", 280, 262, 172, 21, kIdTListQuickSearch);
  // The limit of 20 characters holds for typing; text set by the program, such as the search
  // argument, is not cut by it.
  SendMessageA(quicksearch_, EM_LIMITTEXT, 20, 0);
  // Without SS_NOTIFY a static control sends no STN_CLICKED, and the link would not react.
  ui::MakeControl(h, "STATIC", "Go to online database", SS_NOTIFY, 8, kCloseTop + 4, 150, 17,
                  kIdTListLink);
  closebtn_ = ui::MakeControl(h, "BUTTON", "&Close", WS_TABSTOP | BS_DEFPUSHBUTTON, 377, kCloseTop,
                              75, kCloseH, IDCANCEL);

  // The list's hint: shown once a mouse button was pressed on the list.
  tip_ = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0,
                         0, h, nullptr, GetModuleHandleA(nullptr), nullptr);
  if (tip_) {
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    // With TTF_IDISHWND the uId is a window handle, here the list box. TTF_SUBCLASS lets the
    // tooltip see that window's mouse messages by itself, so no relaying is needed.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = h;
    ti.uId = reinterpret_cast<UINT_PTR>(trojanlist_);
    ti.lpszText = const_cast<char*>("");
    SendMessageA(tip_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
  }

  for (int i = 0; i < trojans_.count; ++i)
    SendMessageA(trojanlist_, LB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(trojans_.trojan[i].name.c_str()));
  placement_.Restore(h);
  // The height follows the close button whatever the saved size says.
  SetWindowPos(h, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER);
  // Setting the text of a single-line edit raises EN_CHANGE, which runs quicksearchChange and
  // selects the match. The list must therefore be filled already.
  if (!search.empty()) SetWindowTextA(quicksearch_, search.c_str());
  ui::RunModal(h, owner, &done_);
  // The placement is read from the window, so this has to come before DestroyWindow.
  placement_.Save(h);
  DestroyWindow(h);
  // WM_SETFONT does not pass ownership, and the list box draws with the font until it is
  // destroyed, so the font goes last.
  if (listfont_) DeleteObject(listfont_);
  listfont_ = nullptr;
}

// Moves the selection to the end, sets the format of that empty selection, then inserts the text,
// which takes the format. In another order the new text would get the old format or land
// elsewhere.
void Ttlist::AppendText(const std::string& text, COLORREF colour, int points) {
  CHARFORMATA cf{};
  cf.cbSize = sizeof cf;
  cf.dwMask = CFM_COLOR | CFM_SIZE;
  cf.crTextColor = colour;
  // Rich edit heights are in twentieths of a point: 10 points become 200.
  cf.yHeight = points * 20;
  LRESULT end = SendMessageA(display_, WM_GETTEXTLENGTH, 0, 0);
  SendMessageA(display_, EM_SETSEL, WPARAM(end), LPARAM(end));
  SendMessageA(display_, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
  SendMessageA(display_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
}

void Ttlist::SelectTrojan(int i) {
  // Also catches LB_ERR (-1), which LB_GETCURSEL returns when no line is selected.
  if (i < 0 || i >= trojans_.count) return;
  const tarnex::ttrojanrec& t = trojans_.trojan[i];
  if (status_) status_(true, "Retrieving trojan information for " + t.name);
  if (tip_) {
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    ti.uFlags = TTF_IDISHWND;
    // The hwnd and uId pair identifies the tool and must be the same as when ShowModal added it.
    ti.hwnd = hwnd();
    ti.uId = reinterpret_cast<UINT_PTR>(trojanlist_);
    ti.lpszText = const_cast<char*>(t.name.c_str());
    SendMessageA(tip_, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&ti));
  }
  // AppendText only adds, so the previous trojan's text has to be cleared first.
  SetWindowTextA(display_, "");
  std::string dates = "Created: " + t.created;
  if (!t.modified.empty()) dates += " Modified: " + t.modified;
  AppendText(dates + "\r\n", RGB(128, 128, 128), 8);
  // A single "-" in the table marks a trojan without a description.
  AppendText(t.description == "-" ? "Description is unavailable." : t.description, RGB(0, 0, 0),
             10);
  if (status_) status_(false, "Ready.");
}

void Ttlist::quicksearchChange() {
  const std::string text = ui::WindowText(quicksearch_);
  // Clearing the field keeps the current selection and makes no sound.
  if (text.empty()) return;
  int i = QuickSearchIndex(trojans_, text);
  if (i < 0) {
    MessageBeep(MB_OK);
    return;
  }
  // LB_SETCURSEL sends no LBN_SELCHANGE to the parent, so SelectTrojan has to be called here.
  SendMessageA(trojanlist_, LB_SETCURSEL, WPARAM(i), 0);
  SelectTrojan(i);
}

LRESULT Ttlist::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND: {
      const int id = LOWORD(wp), code = HIWORD(wp);
      if (id == kIdTListList && code == LBN_SELCHANGE) {
        SelectTrojan(int(SendMessageA(trojanlist_, LB_GETCURSEL, 0, 0)));
      } else if (id == kIdTListQuickSearch && code == EN_CHANGE) {
        quicksearchChange();
      } else if (id == kIdTListLink && code == STN_CLICKED) {
        ShellExecuteA(hwnd(), "open", link_address_.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
      } else if (id == IDCANCEL || id == IDOK) {
        done_ = true;
      }
      return 0;
    }
    case WM_CTLCOLORSTATIC:
      // This message comes for the other labels too; they fall through to the default colours. The
      // returned brush belongs to the system and must not be deleted.
      if (HWND(lp) == GetDlgItem(hwnd(), kIdTListLink)) {
        HDC dc = HDC(wp);
        SetTextColor(dc, RGB(0, 0, 255));
        SetBkMode(dc, TRANSPARENT);
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
      }
      break;
    case WM_CLOSE:
      // Returning 0 keeps the default handling from destroying the window here; ShowModal does
      // that after the modal loop has ended.
      done_ = true;
      return 0;
  }
  return DefaultProc(msg, wp, lp);
}

// --- Tdetailsform

void Tdetailsform::ShowModal(HWND owner, const tarnex::tcleanlist& list) {
  const int w = 360, h = 300;
  SIZE outer = ui::OuterSize(w, h, kStyle, kExStyle, false);
  POINT at = ui::CentredOnScreen(outer.cx, outer.cy);
  if (!CreateWindowObject(TARNEX_DETAILS_CLASS, "Details", kStyle, kExStyle, at.x, at.y, outer.cx,
                          outer.cy, owner))
    return;
  // The text is built once, so later changes to the list do not show in an open window.
  ui::MakeControl(
      hwnd(), "EDIT", DetailsText(list).c_str(),
      WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOHSCROLL | ES_AUTOVSCROLL, 8, 8,
      w - 16, h - 50, kIdDetailsText, WS_EX_CLIENTEDGE);
  ui::MakeControl(hwnd(), "BUTTON", "&Close", WS_TABSTOP | BS_DEFPUSHBUTTON, w - 83, h - 34, 75, 25,
                  IDCANCEL);
  ui::RunModal(hwnd(), owner, &done_);
  DestroyWindow(hwnd());
}

LRESULT Tdetailsform::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      if (LOWORD(wp) == IDCANCEL || LOWORD(wp) == IDOK) done_ = true;
      return 0;
    case WM_CLOSE:
      done_ = true;
      return 0;
  }
  return DefaultProc(msg, wp, lp);
}
