/*
 * Shows the progress of a scan and the trojans found, and passes the user's stop and clean
 * requests to the attached engines. Small setters put texts and gauge positions into the controls,
 * and LetMessagesRun keeps buttons and ticks working while long work goes on. A helper thread does
 * nothing but post a tick message at each interval; the tick itself is handled by the window. Rows
 * of the found list are matched to the main window's clean list by name, not by position.
 */
#include "scan_form.h"

#include <algorithm>

#include <commctrl.h>

#include "form_ids.h"
#include "launch.h"
#include "scan/session_log.h"
#include "tlist_form.h"
#include "ui/finder_animation.h"

namespace {

constexpr DWORD kStyle = WS_POPUP | WS_CAPTION;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
// The frame shown while the animation stands still.
constexpr int kStopFrame = 23;

void SetText(HWND h, const std::string& text) {
  // Unchanged text is not set again: the scan sets the same lines many times a second.
  if (ui::WindowText(h) != text) SetWindowTextA(h, text.c_str());
}

}  // namespace

// --- TElapsedTimer

void TElapsedTimer::Start(HWND target, UINT msg, DWORD interval_ms) {
  // Ends an earlier run first, so that two threads never tick for one timer.
  Stop();
  target_ = target;
  msg_ = msg;
  interval_ = interval_ms;
  // A manual-reset event stays signalled once set, so the thread sees the stop even if it is not
  // waiting at that moment. If the event or the thread cannot be made, there are simply no ticks.
  stop_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!stop_) return;
  thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
  if (!thread_) {
    CloseHandle(stop_);
    stop_ = nullptr;
  }
}

void TElapsedTimer::Stop() {
  if (thread_) {
    // Signal, wait, then close: the thread uses stop_ until it ends, so the event must outlive it.
    // Waiting without limit works because the thread posts its ticks; if it sent them, it could
    // wait for this thread while this thread waits for it.
    SetEvent(stop_);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
  }
  if (stop_) {
    CloseHandle(stop_);
    stop_ = nullptr;
  }
  // Ticks already posted are dropped: the scan they belonged to is over.
  MSG m;
  if (target_) {
    while (PeekMessageA(&m, target_, msg_, msg_, PM_REMOVE)) {
    }
  }
}

DWORD WINAPI TElapsedTimer::Run(void* self) {
  auto* t = static_cast<TElapsedTimer*>(self);
  // The wait is both clock and stop signal: a timeout means a tick is due, and a set event ends
  // the loop at once instead of after the rest of the interval.
  while (WaitForSingleObject(t->stop_, t->interval_) == WAIT_TIMEOUT)
    PostMessageA(t->target_, t->msg_, 0, 0);
  return 0;
}

// --- Tscandlg

Tscandlg::Tscandlg(TScanOwner& main) : main_(main) {}

Tscandlg::~Tscandlg() {
  // The thread holds a pointer to timer_ inside this object, so it must have ended before the
  // members go.
  timer_.Stop();
}

// The pointers are kept but not owned, so the objects must stay alive as long as this window may
// use them. Most uses allow for null.
void Tscandlg::Attach(tarnex::TScanEngine* engine, tarnex::TCleanEngine* cleaner,
                      tarnex::ProblemList* problems) {
  engine_ = engine;
  cleaner_ = cleaner;
  problems_ = problems;
}

void Tscandlg::OpenScanWindow() {
  // An earlier window is closed first, which also saves its place if it was visible; the new one
  // starts with an empty list and fresh gauges.
  CloseWindow();
  SIZE outer = ui::OuterSize(kClientW, kClientH, kStyle, kExStyle, false);
  if (!CreateWindowObject(TARNEX_SCAN_CLASS, "Scan", kStyle, kExStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                          outer.cx, outer.cy, main_.mainwindow()))
    return;
  CreateControls();
  // Placed before it is shown, so that the window does not jump.
  const int show = Place();
  if (show_on_open_) {
    ShowWindow(hwnd(), show);
    UpdateWindow(hwnd());
  }
}

// The place kept from the last run; the first time, the middle of the main window (or of the
// screen's work area while the main window is hidden), never the screen's corner. The size is
// always the design's.
int Tscandlg::Place() {
  bool restored = false;
  const int show = placement_.Restore(hwnd(), &restored);
  RECT r;
  GetWindowRect(hwnd(), &r);
  int x = r.left, y = r.top;
  const SIZE outer = ui::OuterSize(kClientW, kClientH, kStyle, kExStyle, false);
  if (!restored) {
    RECT area{};
    HWND owner = main_.mainwindow();
    if (owner && IsWindowVisible(owner) && !IsIconic(owner))
      GetWindowRect(owner, &area);
    else
      SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    // Centres on the chosen area: between 0 and 1024, a window 400 wide gets x = (1024 - 400) / 2
    // = 312.
    x = (area.left + area.right - outer.cx) / 2;
    y = (area.top + area.bottom - outer.cy) / 2;
    // Whole on the work area.
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    // The lower limit is applied last, so a window larger than the work area keeps its left and
    // top edges in view.
    x = std::max(int(work.left), std::min(x, int(work.right) - int(outer.cx)));
    y = std::max(int(work.top), std::min(y, int(work.bottom) - int(outer.cy)));
  }
  SetWindowPos(hwnd(), nullptr, x, y, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  return show;
}

void Tscandlg::CreateControls() {
  HWND h = hwnd();
  // The program's own clip, drawn to the control's size.
  Animate_ = ui::MakeFinderAnimation(h, 7, 5, 58, 44, kIdScanAnimate);
  if (Animate_) ShowStopFrame();
  scanfileinfo_ =
      ui::MakeLabel(h, "", 68, 7, 317, 17, kIdScanFileInfo, SS_LEFTNOWORDWRAP | SS_NOPREFIX);
  progress_.Create(h, 68, 26, 317, 13, kIdScanProgress);
  SendMessageA(progress_.hwnd(), PBM_SETBARCOLOR, 0, RGB(0, 0, 255));
  arcfile_ = ui::MakeLabel(h, "", 69, 44, 316, 17, kIdScanArcFile, SS_LEFTNOWORDWRAP | SS_NOPREFIX);
  dprogress_ = ui::MakeControl(h, PROGRESS_CLASSA, "", 0, 68, 61, 317, 13, kIdScanDProgress);
  ShowWindow(dprogress_, SW_HIDE);

  // Panel1 at 7,80: its controls are placed relative to it.
  const int px = 7, py = 80;
  ui::MakeControl(h, "STATIC", "", SS_ETCHEDFRAME, px, py, 378, 222);
  ui::MakeLabel(h, "Statistics", px + 139, py + 5, 100, 17, 0, SS_CENTER);
  ui::MakeBevel(h, px + 11, py + 22, 357);
  // The labels end where their values begin: as far left as the widest label in this system's
  // font allows, so that the values (the time left above all: "... @ 999999.0 files/s") have
  // the rest of the panel.
  const char* const names[] = {"Files scanned:", "Elapsed time:", "Time left:", "Trojans found:"};
  const int rows[] = {32, 50, 68, 85};
  HWND labels[4];
  int label_w = 0;
  // The labels are first made at the full 91 pixels to be measured, then all cut to one width. If
  // the widest text takes 70 pixels, label_w is 72, the values start at vx = 7 + 2 + 72 + 2 = 83
  // and get vw = 7 + 376 - 83 = 300.
  for (int i = 0; i < 4; ++i) {
    labels[i] = ui::MakeLabel(h, names[i], px + 2, py + rows[i], 91, 17, 0, SS_RIGHT);
    label_w = std::max(label_w, ui::TextWidth(labels[i], names[i]) + 2);
  }
  label_w = std::min(label_w, 91);
  for (int i = 0; i < 4; ++i) MoveWindow(labels[i], px + 2, py + rows[i], label_w, 17, FALSE);
  const int vx = px + 2 + label_w + 2, vw = px + 376 - vx;
  filesscanned_ = ui::MakeLabel(h, "", vx, py + 32, vw, 17, kIdScanFilesScanned);
  elapsedtime_ = ui::MakeLabel(h, "", vx, py + 50, vw, 17, kIdScanElapsedTime);
  timeleft_ = ui::MakeLabel(h, "", vx, py + 68, vw, 17, kIdScanTimeLeft, SS_LEFTNOWORDWRAP);
  trojansfound_ = ui::MakeLabel(h, "", vx, py + 85, 100, 17, kIdScanTrojansFound);
  // LBS_SORT puts the names in alphabetical order, so a row number says nothing about the position
  // in the clean list.
  trojansfoundlist_ = ui::MakeControl(
      h, "LISTBOX", "", WS_TABSTOP | WS_VSCROLL | LBS_SORT | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
      px + 8, py + 104, 185, 105, kIdScanFoundList, WS_EX_CLIENTEDGE);
  cleanbtn_ = ui::MakeButton(h, "&Clean Selected", px + 240, py + 107, 81, 25, kIdScanCleanBtn);
  cleanallbtn_ = ui::MakeButton(h, "&Clean All", px + 240, py + 132, 81, 25, kIdScanCleanAllBtn);
  detailsbtn_ = ui::MakeButton(h, "&Details", px + 240, py + 157, 81, 25, kIdScanDetailsBtn);
  // Nothing is found or selected yet. EnableFoundButtons and a click in the list enable these
  // later.
  EnableWindow(cleanbtn_, FALSE);
  EnableWindow(cleanallbtn_, FALSE);
  EnableWindow(detailsbtn_, FALSE);
  // The "&Trojan DB" button's place is given within the window, below the panel's buttons.
  tinfodbbtn_ = ui::MakeButton(h, "&Trojan DB", 247, 262, 81, 25, kIdScanTrojanDbBtn);
  CancelBtn_ = ui::MakeButton(h, "&Stop", 110, 311, 75, 25, IDCANCEL);
  minbtn_ = ui::MakeButton(h, "&Minimize", 206, 311, 75, 25, kIdScanMinBtn);
  // The design's widths are the least; a caption wider than that in this system's font widens
  // its button (and the buttons of its column with it).
  ui::FitButtons({cleanbtn_, cleanallbtn_, detailsbtn_, tinfodbbtn_}, 81);
  ui::FitButtons({CancelBtn_, minbtn_}, 75, true);
}

void Tscandlg::CloseWindow() {
  // The ticks end before the window goes, so none is posted to a dead handle.
  timer_.Stop();
  animating_ = false;
  if (!hwnd()) return;
  // The place is read from the live window, hence before it is destroyed. A hidden window does not
  // overwrite the saved place.
  if (IsWindowVisible(hwnd())) placement_.Save(hwnd());
  DestroyWindow(hwnd());
}

void Tscandlg::ShowWindows() {
  // The main window comes first because Place centres on it only while it is visible.
  main_.ShowMainWindow();
  if (!hwnd()) return;
  ShowWindow(hwnd(), Place());
  UpdateWindow(hwnd());
}

void Tscandlg::SetMainWindowEnabled(bool enabled) {
  EnableWindow(main_.mainwindow(), enabled ? TRUE : FALSE);
}

void Tscandlg::CloseMainWindow() {
  main_.CloseSoon();
}

void Tscandlg::SetFileInfo(const std::string& text) {
  SetText(scanfileinfo_, text);
}

void Tscandlg::SetGaugeMax(int max) {
  progress_.SetMax(max);
}

void Tscandlg::SetGaugePos(int pos) {
  progress_.SetPosition(pos);
}

void Tscandlg::StepGauge(int by) {
  progress_.StepBy(by);
}

void Tscandlg::SetFilesScanned(const std::string& text) {
  SetText(filesscanned_, text);
}

void Tscandlg::SetElapsedTime(const std::string& text) {
  SetText(elapsedtime_, text);
}

void Tscandlg::SetTimeLeft(const std::string& text) {
  SetText(timeleft_, text);
}

void Tscandlg::SetArchiveLine(const std::string& text) {
  SetText(arcfile_, text);
}

void Tscandlg::SetArchiveGauge(int percent) {
  // A progress bar's range is 0 to 100 unless changed, so the percentage is the position.
  SendMessageA(dprogress_, PBM_SETPOS, WPARAM(percent), 0);
}

void Tscandlg::ShowArchiveGauge(bool shown) {
  ShowWindow(dprogress_, shown ? SW_SHOW : SW_HIDE);
}

void Tscandlg::FoundListAdd(const std::string& name) {
  SendMessageA(trojansfoundlist_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
}

void Tscandlg::SetStatus(bool busy, const std::string& text) {
  main_.SetStatus(busy, text);
}

// The caption is also state: CancelBtnClick compares it with "&Close" to tell closing from
// stopping.
void Tscandlg::SetStopCaption(const std::string& caption) {
  SetText(CancelBtn_, caption);
}

// Frames 1 to 29, 29 times; a clip that cannot play that range plays whole.
void Tscandlg::PlayAnimation() {
  animating_ = true;
  // ACM_PLAY takes the repeat count and then the first and last frame. In the fallback, -1 repeats
  // without end and 0xFFFF stands for the last frame.
  if (!SendMessageA(Animate_, ACM_PLAY, 29, MAKELONG(1, 29)))
    SendMessageA(Animate_, ACM_PLAY, WPARAM(-1), MAKELONG(0, 0xFFFF));
}

// Playing a range of one frame once leaves the clip standing on that frame; a clip without it
// stands on frame 0.
void Tscandlg::ShowStopFrame() {
  if (!SendMessageA(Animate_, ACM_PLAY, 1, MAKELONG(kStopFrame, kStopFrame)))
    SendMessageA(Animate_, ACM_PLAY, 1, MAKELONG(0, 0));
}

void Tscandlg::SetAnimation(bool playing) {
  if (playing) {
    PlayAnimation();
  } else {
    // Cleared before ACM_STOP: stopping raises ACN_STOP, which HandleMessage would otherwise take
    // for the clip running out and answer by playing it again during a scan.
    animating_ = false;
    SendMessageA(Animate_, ACM_STOP, 0, 0);
    ShowStopFrame();
  }
}

void Tscandlg::EnableFoundButtons() {
  EnableWindow(cleanallbtn_, TRUE);
  EnableWindow(detailsbtn_, TRUE);
}

// The main window's state counts, since the minimize button minimizes it together with this one.
bool Tscandlg::IsMinimized() {
  return IsIconic(main_.mainwindow()) != FALSE;
}

bool Tscandlg::Confirm(const std::string& question) {
  return main_.dialogs().Confirm("Confirm", question);
}

void Tscandlg::OpenProblemLog(const std::string& path) {
  RunNotepad(path);
}

void Tscandlg::ShowMessage(const std::string& text) {
  main_.dialogs().Message(text);
}

void Tscandlg::CleanAll() {
  cleanallbtnClick();
}

void Tscandlg::StartTimer() {
  if (hwnd()) timer_.Start(hwnd(), kTickMessage, 1000);
}

void Tscandlg::StopTimer() {
  timer_.Stop();
}

// Escape reaches "&Stop" here too: the scan lets messages run through this.
void Tscandlg::LetMessagesRun() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      // PeekMessageA has taken WM_QUIT off the queue, so it is posted again with its exit code;
      // otherwise the main loop would never see it and the program would not end.
      PostQuitMessage(int(m.wParam));
      return;
    }
    // hwnd() is asked anew for each message, because one handled before may have closed the
    // window.
    if (hwnd() && IsDialogMessageA(hwnd(), &m)) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

LRESULT Tscandlg::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case kTickMessage:
      // A tick handled after the timer has stopped, or with no engine attached, is dropped.
      if (engine_ && timer_.running()) engine_->ElapsedTick();
      return 0;
    case WM_COMMAND: {
      const int id = LOWORD(wp);
      const int code = HIWORD(wp);
      if (id == kIdScanFoundList) {
        if (code == LBN_SELCHANGE) trojansfoundlistClick();
        return 0;
      }
      if (id == kIdScanAnimate) {
        // The animation stopped on its own while the walk still runs: play it again.
        if (code == ACN_STOP && animating_ && engine_ && engine_->Scanning()) PlayAnimation();
        return 0;
      }
      switch (id) {
        case IDCANCEL:
          CancelBtnClick();
          break;
        case kIdScanMinBtn:
          minbtnClick();
          break;
        case kIdScanCleanBtn:
          cleanbtnClick();
          break;
        case kIdScanCleanAllBtn:
          cleanallbtnClick();
          break;
        case kIdScanDetailsBtn:
          detailsbtnClick();
          break;
        case kIdScanTrojanDbBtn:
          tinfodbbtnClick();
          break;
      }
      return 0;
    }
    case WM_CLOSE:
      // No title-bar button; Alt+F4 acts as the stop / close button.
      CancelBtnClick();
      return 0;
  }
  return DefaultProc(msg, wp, lp);
}

void Tscandlg::CancelBtnClick() {
  // One button with two jobs, told apart by its caption. The stop is requested in both cases; with
  // any caption but "&Close" the window then stays open, and the interruption is logged.
  main_.state().stopflag = true;
  if (engine_) engine_->RequestStop();
  const bool closing = ui::WindowText(CancelBtn_) == "&Close";
  if (!closing) {
    main_.WriteLog("Scan Interrupted");
    return;
  }
  // Started with arguments, the program closes instead of going back to its main window.
  if (main_.HasArguments()) {
    main_.CloseSoon();
    return;
  }
  // Enabled before the scan window is destroyed: Windows cannot activate a disabled owner and
  // might bring another program to the front.
  EnableWindow(main_.mainwindow(), TRUE);
  CloseWindow();
  SetForegroundWindow(main_.mainwindow());
}

void Tscandlg::minbtnClick() {
  ShowWindow(main_.mainwindow(), SW_MINIMIZE);
  if (hwnd()) ShowWindow(hwnd(), SW_MINIMIZE);
}

// Gives an empty string when nothing is selected or the row cannot be read, and the clean button
// relies on that to do nothing.
std::string Tscandlg::SelectedName() const {
  auto i = SendMessageA(trojansfoundlist_, LB_GETCURSEL, 0, 0);
  if (i == LB_ERR) return "";
  auto n = SendMessageA(trojansfoundlist_, LB_GETTEXTLEN, WPARAM(i), 0);
  if (n == LB_ERR) return "";
  // LB_GETTEXTLEN leaves out the ending zero but LB_GETTEXT writes it, so a name of 7 characters
  // needs 8 bytes; the string is then cut back to 7.
  std::string s(size_t(n) + 1, '\0');
  n = SendMessageA(trojansfoundlist_, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(s.data()));
  s.resize(n == LB_ERR ? 0 : size_t(n));
  return s;
}

// Copies the names in the box's sorted order, duplicates included. A row whose length cannot be
// read is left out.
std::vector<std::string> Tscandlg::FoundNames() const {
  std::vector<std::string> names;
  auto count = SendMessageA(trojansfoundlist_, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    auto n = SendMessageA(trojansfoundlist_, LB_GETTEXTLEN, WPARAM(i), 0);
    if (n == LB_ERR) continue;
    std::string s(size_t(n) + 1, '\0');
    n = SendMessageA(trojansfoundlist_, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(s.data()));
    s.resize(n == LB_ERR ? 0 : size_t(n));
    names.push_back(s);
  }
  return names;
}

// The first record with the selected name decides both clean buttons: off if it is already
// cleaned, on if not. A name without a record leaves them as they are.
void Tscandlg::trojansfoundlistClick() {
  const std::string name = SelectedName();
  if (name.empty()) return;
  const tarnex::tcleanlist& list = main_.state().cleanlist;
  for (int i = 0; i < list.count; ++i) {
    const tarnex::tcleanlistrec& r = list.recs[i];
    if (r.name != name) continue;
    EnableWindow(cleanbtn_, r.cleaned ? FALSE : TRUE);
    EnableWindow(cleanallbtn_, r.cleaned ? FALSE : TRUE);
    return;
  }
}

void Tscandlg::cleanbtnClick() {
  const std::string name = SelectedName();
  if (!cleaner_ || name.empty()) return;
  // Cleared first, so that a flag found set afterwards comes from this run.
  if (problems_) problems_->flag = false;
  // Locked so that the user cannot change the selection until cleaning has returned.
  EnableWindow(trojansfoundlist_, FALSE);
  PlayAnimation();
  cleaner_->CleanSelected(name);
  SetAnimation(false);
  EnableWindow(trojansfoundlist_, TRUE);
  // Off until a name is picked again, when trojansfoundlistClick sets them by that name's record.
  EnableWindow(cleanbtn_, FALSE);
  EnableWindow(cleanallbtn_, FALSE);
}

// Serves both the button and CleanAll, so the closing in silent mode at the end applies to either
// route.
void Tscandlg::cleanallbtnClick() {
  if (!cleaner_) return;
  if (problems_) problems_->flag = false;
  EnableWindow(trojansfoundlist_, FALSE);
  PlayAnimation();
  // Cleans by the names in the list box, whatever is selected. They are copied out before the work
  // begins.
  cleaner_->CleanAll(FoundNames());
  SetAnimation(false);
  EnableWindow(trojansfoundlist_, TRUE);
  EnableWindow(cleanbtn_, FALSE);
  EnableWindow(cleanallbtn_, FALSE);
  EnableWindow(detailsbtn_, FALSE);
  if (main_.state().options.silent) main_.CloseSoon();
}

void Tscandlg::detailsbtnClick() {
  Tdetailsform details;
  details.ShowModal(hwnd(), main_.state().cleanlist);
}

void Tscandlg::tinfodbbtnClick() {
  // With nothing selected the name passed on is empty.
  main_.ShowTrojanList(SelectedName(), hwnd());
}
