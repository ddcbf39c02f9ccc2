/*
 * Runs the support request window from creation to clean-up. ShowModal builds the controls, loads
 * the settings, packs the logs for the starting subject and then hands over to a modal loop that
 * ends once done_ is set. A change of subject sets the recipient in HdrTo_ and refills or empties
 * the list of mail attachments. Sending is event driven: SendBtnClick opens the connection and
 * emailRequestDone moves it on through mail and quit. The flags zipping_, shown_ and delivered_
 * decide which messages and events count at a given moment. FormClose must run while the edit
 * boxes still exist, because it saves their text.
 */
#include "support_form.h"

#include <commctrl.h>
#include <commdlg.h>
#include <richedit.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "input_box.h"
#include "platform/registry.h"
#include "preview_form.h"
#include "support_ids.h"
#include "ui/controls.h"
#include "ui/modal.h"

using namespace support;

namespace {

constexpr int kClientW = 463, kClientH = 398;
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
// Posted by the window to itself, so that subjectChange runs after the combo box has finished its
// own update. The WM_APP range keeps clear of the messages of Windows and of the common controls.
constexpr UINT kMsgSubjectChanged = WM_APP + 10;
constexpr COLORREF kNavy = RGB(0, 0, 128);
constexpr COLORREF kYellow = RGB(255, 255, 0);
// Buffer of the open box: many chosen files come back as one folder and their names.
constexpr DWORD kOpenBuffer = 65536;

const char* const kLogFiles[] = {"logfile.txt", "vexor.log", "kelvlive.log", "problems.log"};

void DeleteIfThere(const std::string& path) {
  if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) DeleteFileA(path.c_str());
}

// A directory of the same name does not count, since it could not be attached to the mail.
bool FileThere(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

// Asks for the size of the version resource, loads it and takes its root block. The block pointer
// leads into data, so the text is formatted before that buffer goes. Each failing step gives an
// empty string.
std::string FileVersionText(const std::string& path) {
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
  if (!size) return "";
  std::vector<char> data(size);
  if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data())) return "";
  VS_FIXEDFILEINFO* info = nullptr;
  UINT len = 0;
  if (!VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&info), &len) || !info ||
      len < sizeof *info)
    return "";
  return FormatFileVersion(info->dwFileVersionMS, info->dwFileVersionLS);
}

// The facts are copied, but the registry is held by reference and must outlive the window, because
// even the destructor may write the user's settings through it.
Trtechsup::Trtechsup(const TSupportFacts& facts, platform::Registry& reg,
                     std::function<void(const std::string&)> log)
    : facts_(facts), reg_(reg), log_(std::move(log)) {}

Trtechsup::~Trtechsup() {
  // Whatever way the window went, its archives go with it.
  if (!closed_) FormClose();
  // The order matters: the controls use the font, and the notice box runs code from the rich edit
  // library, so both are released only after the window is destroyed.
  if (hwnd()) DestroyWindow(hwnd());
  if (font_) DeleteObject(font_);
  if (richedit_lib_) FreeLibrary(richedit_lib_);
}

// Creates, fills and runs the window, then cleans up. False means either that the window could not
// be created or that it closed without a delivered mail.
bool Trtechsup::ShowModal(HWND owner) {
  SIZE outer = ui::OuterSize(kClientW, kClientH, kStyle, WS_EX_DLGMODALFRAME, false);
  POINT at = ui::CentredOnScreen(outer.cx, outer.cy);
  if (!CreateWindowObject(TARNEX_RTECHSUP_CLASS, "Contact Kelvane Development", kStyle,
                          WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, at.x, at.y, outer.cx, outer.cy,
                          owner))
    return false;
  // From this point FormClose has work to do, whether it is called below or by the destructor.
  closed_ = false;
  CreateControls();
  FormCreate();
  // Packs the logs for the starting subject while shown_ is still false, so ZipProgress lets no
  // messages run during this first archive.
  FormShow();
  // From here on the owner is disabled by the modal run: building an archive may let messages
  // run without the main window taking commands.
  shown_ = true;
  ui::RunModal(hwnd(), owner, &done_);
  shown_ = false;
  // Saves the server and address out of the edit boxes, so it has to come before DestroyWindow.
  FormClose();
  DestroyWindow(hwnd());
  return ok_;
}

void Trtechsup::CreateControls() {
  HWND h = hwnd();
  // The window's font: "MS Sans Serif", 8 point.
  HDC dc = GetDC(h);
  // A negative height asks for the character height without internal leading. At 96 dots per inch
  // 8 points give 8 * 96 / 72 = 10.67, rounded to 11, so the height is -11.
  int height = -MulDiv(8, GetDeviceCaps(dc, LOGPIXELSY), 72);
  ReleaseDC(h, dc);
  font_ =
      CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "MS Sans Serif");
  // Loading the library registers the rich edit window class, so it must happen before the control
  // is made. If it fails, the notice goes into a plain edit box instead.
  richedit_lib_ = LoadLibraryA("riched20.dll");
  RichEdit1_ = ui::MakeControl(h, richedit_lib_ ? RICHEDIT_CLASSA : "EDIT", "",
                               ES_MULTILINE | ES_READONLY | WS_VSCROLL, 3, 7, 454, 90, kIdSupNotice,
                               WS_EX_CLIENTEDGE);
  SendMessageA(RichEdit1_, EM_SETBKGNDCOLOR, 0, kNavy);
  CHARFORMAT2A cf{};
  cf.cbSize = sizeof cf;
  cf.dwMask = CFM_COLOR;
  cf.crTextColor = kYellow;
  SendMessageA(RichEdit1_, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&cf));

  // The designed positions are minimums: a label or button whose text is wider in this font
  // pushes its neighbour along, so that no text is cut.
  HDC mdc = GetDC(h);
  // Text is measured with the window's own font; the device context would otherwise measure with
  // its default one. The old font is put back before the context is released.
  HGDIOBJ old_font = font_ ? SelectObject(mdc, font_) : nullptr;
  auto text_width = [&](const char* text) {
    SIZE sz{};
    GetTextExtentPoint32A(mdc, text, lstrlenA(text), &sz);
    return int(sz.cx);
  };
  // The widest label sets the left edge for all three fields. A label 120 pixels wide gives 11 +
  // 120 + 6 = 137, and the fields then shrink to 457 - 137 = 320, so their right edge stays at
  // 457.
  int edit_left = 113;
  for (const char* label : {"Mailserver Address:", "Email address:", "Subject:"})
    edit_left = std::max(edit_left, 11 + text_width(label) + 6);
  // The button takes at least 75 pixels. At that width the attachment field starts at 91 and is
  // 366 wide, ending at 457 like the fields above it.
  const int attach_w = std::max(75, text_width("Attach File(s)") + 16);
  if (old_font) SelectObject(mdc, old_font);
  ReleaseDC(h, mdc);
  const int edit_w = 457 - edit_left;
  ui::MakeLabel(h, "Mailserver Address:", 11, 106, edit_left - 12, 16, 0, SS_LEFTNOWORDWRAP);
  mailserver_ = ui::MakeEdit(h, "", edit_left, 103, edit_w, 21, kIdSupMailServer);
  ui::MakeLabel(h, "Email address:", 11, 130, edit_left - 12, 16, 0, SS_LEFTNOWORDWRAP);
  emailaddress_ = ui::MakeEdit(h, "", edit_left, 127, edit_w, 21, kIdSupEmailAddress);
  ui::MakeLabel(h, "Subject:", 11, 154, edit_left - 12, 16, 0, SS_LEFTNOWORDWRAP);
  // The height of 120 includes the dropped-down list. The style also lets the user type a subject
  // of his own, which subjectChange treats as feedback.
  subject_ =
      ui::MakeControl(h, "COMBOBOX", "", CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_TABSTOP | WS_VSCROLL,
                      edit_left, 151, edit_w, 120, kIdSupSubject);
  for (const char* s : {kSubjectTechSupport, kSubjectFileSubmission, kSubjectFeedback})
    SendMessageA(subject_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  SetWindowTextA(subject_, kSubjectTechSupport);
  // ES_WANTRETURN makes Enter start a new line in the message instead of pressing a default
  // button.
  emessage_ = ui::MakeControl(
      h, "EDIT", "", ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL | WS_TABSTOP, 8,
      176, 449, 121, kIdSupMessage, WS_EX_CLIENTEDGE);
  attachbtn_ = ui::MakeButton(h, "Attach File(s)", 10, 306, attach_w, 25, kIdSupAttachBtn);
  // Only the "File Submission" subject enables this button; subjectChange switches it.
  EnableWindow(attachbtn_, FALSE);
  attaches_ = ui::MakeEdit(h, "", 16 + attach_w, 306, 457 - 16 - attach_w, 21, kIdSupAttaches,
                           ES_READONLY);
  HWND bevel = ui::MakeBevel(h, 2, 337, 459);
  MoveWindow(bevel, 2, 337, 459, 3, FALSE);
  SendBtn_ = ui::MakeButton(h, "&Send", 78, 347, 75, 25, kIdSupSendBtn);
  previewbtn_ = ui::MakeButton(h, "&Preview", 190, 347, 75, 25, kIdSupPreviewBtn);
  CancelBtn_ = ui::MakeButton(h, "&Cancel", 302, 347, 75, 25, IDCANCEL);
  // One simple panel, no size grip.
  StatusBar1_ = ui::MakeControl(h, STATUSCLASSNAMEA, "", CCS_BOTTOM, 0, 0, 0, 19, kIdSupStatusBar);
  SendMessageA(StatusBar1_, SB_SIMPLE, TRUE, 0);

  // The notice names the configured support address.
  settings_ = LoadSupportSettings(reg_);
  std::vector<std::string> lines = NoticeLines(settings_.supportaddress);
  std::string notice;
  for (size_t i = 0; i < lines.size(); ++i) notice += (i ? "\r\n" : "") + lines[i];
  SetWindowTextA(RichEdit1_, notice.c_str());

  // Walks the direct children, so it has to come after the last control is made; one added later
  // would keep the system font.
  if (font_)
    for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
      SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  // SCF_ALL colours the text present at the time of the call. The notice was still empty at the
  // first call, so the colour is set again now that text and font are in place.
  SendMessageA(RichEdit1_, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&cf));

  // The request-done event comes through the connection's own window: the same boundary as the
  // window procedure.
  email_.OnRequestDone = [this](int request, int error) {
    // emailRequestDone returns nothing; the comma expression supplies the 0 that the guarded call
    // hands back.
    ui::Guarded(
        hwnd(), "the support mail's request-done event",
        [&] { return (emailRequestDone(request, error), 0); }, 0);
  };
  Zip_.SetProgress([this](uint64_t done, uint64_t total) { ZipProgress(done, total); });
}

void Trtechsup::FormCreate() {
  settings_ = LoadSupportSettings(reg_);
  SetWindowTextA(mailserver_, settings_.mailserver.c_str());
  SetWindowTextA(emailaddress_, settings_.emailaddress.c_str());
  tempfiles_.clear();
  SetWindowTextA(emessage_, "");
  // The one fact the window finds itself. It stays empty if vexor.exe is missing or has no version
  // resource, and the system lines then show the label alone.
  facts_.vexorversion = FileVersionText(Folder() + "vexor.exe");
}

// Sets the height from the real size of the status bar, which depends on the system. The button
// row ends at 347 + 25 = 372, so a bar 20 pixels high gives 372 + 20 + 30 = 422. The width stays
// as created.
void Trtechsup::FormShow() {
  RECT sb{};
  GetWindowRect(StatusBar1_, &sb);
  RECT wr{};
  GetWindowRect(hwnd(), &wr);
  int height = 347 + 25 + (sb.bottom - sb.top) + 30;
  SetWindowPos(hwnd(), nullptr, 0, 0, wr.right - wr.left, height, SWP_NOMOVE | SWP_NOZORDER);
  // A status bar places itself along the bottom of its parent when it gets WM_SIZE, so it is told
  // after the height has changed.
  SendMessageA(StatusBar1_, WM_SIZE, 0, 0);
  subjectChange();
}

std::string Trtechsup::SubjectText() const {
  return ui::WindowText(subject_);
}

// Splits the message at each CR LF. "a", an empty line and "b" give three entries, and a line
// break at the very end adds no further one. An empty box gives no lines, which CheckBeforeSend
// reports as a missing message.
std::vector<std::string> Trtechsup::MessageLines() const {
  std::string text = ui::WindowText(emessage_);
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  size_t start = 0;
  for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
    lines.push_back(text.substr(start, at - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// The field is derived from the list of files to be mailed, so it must be refreshed after that
// list changes.
void Trtechsup::RebuildAttaches() {
  SetWindowTextA(attaches_, AttachmentsText(email_.EmailFiles).c_str());
}

// Sets recipient and attachments for the subject now in the box. The comparison is exact, so a
// typed "tech support" in lower case goes to the feedback address. Each branch empties the mail's
// file list first, so nothing attached under the previous subject is sent with the new one.
void Trtechsup::subjectChange() {
  std::string subject = SubjectText();
  const std::string folder = Folder();
  EnableWindow(attachbtn_, subject == kSubjectFileSubmission);
  if (subject == kSubjectTechSupport) {
    const std::string logs = folder + kLogsArchive;
    // The old archive goes first, so that finding the file after RunZip means this run wrote it.
    DeleteIfThere(logs);
    email_.EmailFiles.clear();
    HdrTo_ = settings_.supportaddress;
    for (const char* f : kLogFiles) Zip_.FileSpec().push_back(folder + f);
    Zip_.SetArchiveFile(logs);
    TZipResult r = RunZip("Processing logs...");
    // Cancelled means the window is closing, so there is nothing left to attach to.
    if (r.status == TZipStatus::kCancelled) return;
    // An archive that could not be written would make every send fail; it is left out instead.
    if (FileThere(logs)) email_.EmailFiles.push_back(logs);
  } else if (subject == kSubjectFileSubmission) {
    HdrTo_ = settings_.submissionaddress;
    // Archives dropped from the mail here are still listed in tempfiles_, so FormClose deletes
    // them.
    email_.EmailFiles.clear();
    // Takes out the log paths that "Tech Support" put in the list; they would otherwise go into
    // the suspect archive.
    Zip_.FileSpec().clear();
    SetWindowTextA(attaches_, "");
  } else {
    HdrTo_ = settings_.feedbackaddress;
    email_.EmailFiles.clear();
    SetWindowTextA(attaches_, "");
  }
}

// Lets the user choose files, packs them into one new archive under a random name and attaches
// that archive. Files that could not be read are reported by name, and the rest still go in.
void Trtechsup::attachbtnClick() {
  // The buffer must start with a null character, because the box takes its content as the file
  // name to show first.
  std::vector<char> buf(kOpenBuffer, '\0');
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = hwnd();
  // Filter entries are pairs of null-terminated strings closed by one more null, which the
  // literal's own terminator supplies.
  ofn.lpstrFilter = "All files (*.*)\0*.*\0";
  ofn.lpstrFile = buf.data();
  ofn.nMaxFile = kOpenBuffer;
  // OFN_EXPLORER makes a multiple choice come back separated by nulls, which the parsing below
  // depends on. OFN_NOCHANGEDIR keeps the program's current directory as it was.
  ofn.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR;
  if (GetOpenFileNameA(&ofn)) {
    // One file: its full path. Several: the folder, then each name, then an empty string.
    std::vector<std::string> chosen;
    std::string first = buf.data();
    // Points just past the first string. A null there means a single file. Otherwise the folder
    // "C:\in" followed by "a.exe" and "b.exe" becomes "C:\in\a.exe" and "C:\in\b.exe".
    const char* p = buf.data() + first.size() + 1;
    if (!*p) {
      chosen.push_back(first);
    } else {
      std::string dir = first;
      // The root of a drive, such as "C:\", already ends with a backslash and gets no second one.
      if (!dir.empty() && dir.back() != '\\') dir += '\\';
      for (; *p; p += std::strlen(p) + 1) chosen.push_back(dir + p);
    }

    std::srand(unsigned(std::time(nullptr)) ^ GetTickCount());
    std::string name;
    // A name already used in this window or taken by another file is drawn again, so that no
    // archive is overwritten or listed twice.
    for (int tries = 0; tries < 1000; ++tries) {
      name = SuspectArchiveName(Folder(), std::rand() % 10000);
      bool used = GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES;
      for (const std::string& t : tempfiles_)
        used = used || lstrcmpiA(t.c_str(), name.c_str()) == 0;
      if (!used) break;
    }
    Zip_.SetArchiveFile(name);
    Zip_.SetPassword(settings_.submissionpassword);
    for (const std::string& f : chosen) Zip_.FileSpec().push_back(f);
    SetBusyCursor();
    SetStatusText("Processing attachment(s)...");
    ui::ProcessMessages();
    TZipResult r = RunZip("Processing attachment(s)...");
    SetStatusText("");
    SetNormalCursor();
    if (r.status == TZipStatus::kCancelled) return;  // the window is closing
    // The archive's file list keeps no file that failed: a later archive would fail on it too.
    std::vector<std::string> failed = Zip_.unreadable();
    failed.insert(failed.end(), Zip_.skipped().begin(), Zip_.skipped().end());
    // If the archive as a whole failed, every file of this choice counts as failed and leaves the
    // list below.
    if (!r.ok()) failed.insert(failed.end(), chosen.begin(), chosen.end());
    // Compares without regard to case, as Windows does with file names.
    auto has = [](const std::vector<std::string>& list, const std::string& f) {
      for (const std::string& x : list)
        if (lstrcmpiA(x.c_str(), f.c_str()) == 0) return true;
      return false;
    };
    std::vector<std::string>& files = Zip_.FileSpec();
    // Goes from the end to the front, so that erasing an entry does not shift those still to be
    // looked at.
    for (size_t i = files.size(); i-- > 0;)
      if (has(failed, files[i])) files.erase(files.begin() + long(i));
    // Tells whether at least one file of this choice went in. With "a" packed and "b" unreadable
    // the archive is attached and "b" is reported; with "b" alone the archive is deleted.
    bool any_chosen = false;
    for (const std::string& f : chosen) any_chosen = any_chosen || !has(failed, f);
    if (!r.ok()) {
      ProInfo("Could not attach file(s)", ZipFailureText(r));
    } else {
      std::string unread;
      for (const std::string& f : chosen)
        if (has(Zip_.unreadable(), f) || has(Zip_.skipped(), f))
          unread += (unread.empty() ? "" : ", ") + ZipMemberName(f);
      if (!unread.empty())
        ProInfo("Could not read file(s)",
                "I could not read " + unread +
                    ".  A file may be in use by another program; close that program and try "
                    "again.  Nothing was attached for it.");
      if (any_chosen) {
        // The first list is what the mail carries, the second what FormClose deletes and what the
        // name search above avoids.
        email_.EmailFiles.push_back(name);
        tempfiles_.push_back(name);
      } else {
        DeleteIfThere(name);
      }
    }
  }
  RebuildAttaches();
}

// Runs one archive to its end. Compress reports through ZipProgress, which lets messages run, and
// zipping_ makes HandleMessage drop the commands that could start a second job meanwhile.
TZipResult Trtechsup::RunZip(const std::string& status) {
  zipping_ = true;
  zip_status_ = status;
  // No real percentage equals -1, so the first report is shown even when it is 0%.
  zip_percent_ = -1;
  HWND blocked[] = {subject_, attachbtn_, SendBtn_, previewbtn_};
  bool was_enabled[4];
  for (int i = 0; i < 4; ++i) {
    // The former states are kept because the attach button may rightly be disabled. subjectChange
    // sets it for the new subject before coming here, so that state is the one restored.
    was_enabled[i] = IsWindowEnabled(blocked[i]) != FALSE;
    if (shown_) EnableWindow(blocked[i], FALSE);
  }
  TZipResult r = Zip_.Compress();
  // When done_ was set during the run the window is closing, and the controls stay disabled.
  if (shown_ && !done_)
    for (int i = 0; i < 4; ++i) EnableWindow(blocked[i], was_enabled[i]);
  zipping_ = false;
  return r;
}

void Trtechsup::ZipProgress(uint64_t done, uint64_t total) {
  // Before the window runs modally its owner still takes commands: no messages then.
  if (!shown_) return;
  // Rounds down, so 150 of 600 gives 25 and 199 of 200 gives 99. A total of zero counts as 0% and
  // avoids a division by zero.
  int percent = total ? int(done * 100 / total) : 0;
  // The status bar is redrawn only when the number changes, while messages are let through on
  // every report so that Cancel stays responsive.
  if (percent != zip_percent_) {
    zip_percent_ = percent;
    SetStatusText(zip_status_ + " " + std::to_string(percent) + "%");
  }
  ui::ProcessMessages();
}

// Works out the recipient from the subject as it stands now and stores it in HdrTo_, which sending
// uses as well. The preview window must be created before lines are added to it.
void Trtechsup::previewbtnClick() {
  HdrTo_ = RecipientForSubject(settings_, SubjectText());
  Tpreview preview;
  if (!preview.Create(hwnd())) return;
  for (const std::string& line : PreviewLines(HdrTo_, ui::WindowText(emailaddress_), SubjectText(),
                                              MessageLines(), facts_, email_.EmailFiles))
    preview.AddLine(line);
  preview.ShowModal(hwnd());
}

void Trtechsup::Log(const std::string& line) {
  // Calling an empty std::function would throw, so a window without a log stays silent.
  if (log_) log_(line);
}

// Shared end of a successful mail. The user confirms the message box first; CloseWith then ends
// the modal run with a result of true, and FormClose removes the suspect archives.
void Trtechsup::Delivered() {
  SetNormalCursor();
  SetStatusText("");
  DeleteIfThere(Folder() + kLogsArchive);
  ProInfo("Success!",
          "Your message has been delivered.  You should expect a reply within 48 hours.");
  CloseWith(true);
}

// Asks for a missing address or server, checks the entries, fills in the mail and starts the
// connection. A box left empty is not asked for again: CheckBeforeSend refuses the mail and the
// window stays open.
void Trtechsup::SendBtnClick() {
  if (ui::WindowText(emailaddress_).empty()) {
    Tinputbox box;
    SetWindowTextA(emailaddress_, box.InputBox(hwnd(), "Email address required",
                                               "Please enter your email address:", "")
                                      .c_str());
  }
  if (ui::WindowText(mailserver_).empty()) {
    Tinputbox box;
    SetWindowTextA(mailserver_,
                   box.InputBox(hwnd(), "Email server address required",
                                "Please enter your email server address (you will need to ask "
                                "your ISP if you don't know this):",
                                "")
                       .c_str());
  }
  // Read only now, so that answers given in the input boxes above are included.
  const std::string server = ui::WindowText(mailserver_);
  const std::string address = ui::WindowText(emailaddress_);
  const std::string subject = SubjectText();
  std::vector<std::string> lines = MessageLines();
  TSendCheck check = CheckBeforeSend(server, address, subject, lines);
  if (check != TSendCheck::kOk) {
    TInfoText t = SendCheckText(check);
    ProInfo(t.caption, t.text);
    return;
  }
  email_.MailMessage = BuildMailBody(lines, facts_);
  email_.Host = server;
  email_.FromName = email_.HdrFrom = email_.HdrReplyTo = email_.HdrSender = address;
  email_.HdrSubject = subject;
  email_.HdrTo = HdrTo_;
  email_.RcptName = {HdrTo_};
  // An earlier try may have left its state behind; emailRequestDone would take the first event of
  // this one for a finished mail.
  delivered_ = false;
  SetBusyCursor();
  // Success here only means that the connection is under way. Its outcome arrives in
  // emailRequestDone, which also resets the busy cursor.
  if (!email_.Open()) {
    SetNormalCursor();
    ProInfo("Error connecting to mail server", ConnectErrorText(server));
  }
}

// Takes the session one step further for each finished request: open leads to the mail, the mail
// to quit. The delivered case is tested before the error, so that a failure after acceptance is
// not shown as a failed mail.
void Trtechsup::emailRequestDone(int request, int error) {
  const std::string server = ui::WindowText(mailserver_);
  if (delivered_) {
    // The mail went: how the session ends changes nothing for the user (a retry would send it
    // twice), but support may want to know.
    if (request == kSmtpQuit && error != 0)
      Log("Support mail: delivered; the server " + server + " then answered QUIT with error " +
          std::to_string(error));
    email_.Abort();
    Delivered();
    return;
  }
  if (error != 0) {
    Log("Support mail: the server " + server + " failed request " + std::to_string(request) +
        " with error " + std::to_string(error));
    SetNormalCursor();
    SetStatusText("");
    ProInfo("Error communicating with mail server", CommunicateErrorText(server));
    // The buttons were disabled when the connection opened, so they are given back for another
    // try.
    EnableSendButtons(true);
    email_.Abort();
    return;
  }
  switch (request) {
    case kSmtpOpen:
      SetBusyCursor();
      SetStatusText("Sending... this may take a few minutes.");
      // Keeps a second mail or a preview from being started while this one is on its way.
      EnableSendButtons(false);
      if (!email_.Mail()) {
        SetNormalCursor();
        SetStatusText("");
        ProInfo("Error connecting to mail server", ConnectErrorText(server));
        EnableSendButtons(true);
        // The open session would block the next try.
        email_.Abort();
      }
      break;
    case kSmtpMail:
      SetNormalCursor();
      // Set before Quit, so that whatever event follows, an error included, takes the delivered
      // branch at the top.
      delivered_ = true;
      // A server that closed the connection right after accepting the mail takes no QUIT.
      if (!email_.Quit()) {
        Log("Support mail: delivered; the server " + server + " ended the session itself");
        Delivered();
      }
      break;
    case kSmtpQuit:
      Delivered();
      break;
  }
}

// Also reached through WM_CLOSE. It stops a running mail and archive and marks the window as done;
// ShowModal does the actual closing.
void Trtechsup::CancelBtnClick() {
  email_.Abort();
  Zip_.Cancel();
  CloseWith(false);
}

// Both ShowModal and the destructor come here, and closed_ lets the work happen once. Server and
// address are saved after a cancel too, so the user need not type them again.
void Trtechsup::FormClose() {
  if (closed_) return;
  closed_ = true;
  email_.Abort();
  SaveSupportUser(reg_, ui::WindowText(mailserver_), ui::WindowText(emailaddress_));
  for (const std::string& f : tempfiles_) DeleteIfThere(f);
  tempfiles_.clear();
  // The logs archive is rebuilt on every visit; it never outlives the window.
  DeleteIfThere(Folder() + kLogsArchive);
}

// Only sets flags. The window is destroyed by ShowModal after the modal loop has returned, so
// handlers still running can go on using its controls.
void Trtechsup::CloseWith(bool ok) {
  ok_ = ok;
  done_ = true;
}

// Sets the cursor at once, as WM_SETCURSOR comes only with mouse activity. The busy_ flag makes
// HandleMessage keep the hourglass when the mouse moves.
void Trtechsup::SetBusyCursor() {
  busy_ = true;
  SetCursor(LoadCursor(nullptr, IDC_WAIT));
}

void Trtechsup::SetNormalCursor() {
  busy_ = false;
  SetCursor(LoadCursor(nullptr, IDC_ARROW));
}

void Trtechsup::SetStatusText(const std::string& text) {
  SendMessageA(StatusBar1_, SB_SETTEXTA, SB_SIMPLEID, reinterpret_cast<LPARAM>(text.c_str()));
  // Paints right away, because the caller may go on to long work before the next paint message is
  // handled.
  UpdateWindow(StatusBar1_);
}

void Trtechsup::ProInfo(const std::string& caption, const std::string& text) {
  MessageBoxA(hwnd(), text.c_str(), caption.c_str(), MB_OK | MB_ICONINFORMATION);
}

void Trtechsup::EnableSendButtons(bool on) {
  EnableWindow(SendBtn_, on);
  EnableWindow(previewbtn_, on);
}

LRESULT Trtechsup::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  // While an archive is built only Cancel (and closing) may start anything.
  if (zipping_ && ((msg == WM_COMMAND && LOWORD(wp) != IDCANCEL) || msg == kMsgSubjectChanged))
    return 0;
  switch (msg) {
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case kIdSupSubject:
          // The box's text changes after the selection notice: look at it once it has.
          if (HIWORD(wp) == CBN_SELCHANGE || HIWORD(wp) == CBN_EDITCHANGE)
            PostMessageA(hwnd(), kMsgSubjectChanged, 0, 0);
          break;
        case kIdSupAttachBtn:
          attachbtnClick();
          break;
        case kIdSupPreviewBtn:
          previewbtnClick();
          break;
        case kIdSupSendBtn:
          SendBtnClick();
          break;
        case IDCANCEL:
          CancelBtnClick();
          break;
      }
      return 0;
    case kMsgSubjectChanged:
      subjectChange();
      return 0;
    case WM_SETCURSOR:
      // The hourglass over the window and its controls, except the status bar.
      if (busy_ && HWND(wp) != StatusBar1_) {
        // Returning TRUE ends the cursor handling; otherwise the control under the mouse would set
        // its own cursor again.
        SetCursor(LoadCursor(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
    case WM_CLOSE:
      // Default handling would destroy the window at once, before FormClose could read the edit
      // boxes.
      CancelBtnClick();
      return 0;
  }
  return DefaultProc(msg, wp, lp);
}
