// The support request driven from outside as a user would, in the real tarnex.exe against a real
// mail server on loopback: the window and its preview (with screenshots), a Tech Support request
// with the logs, a File Submission with two attach operations, the refusals before sending, the
// server's errors, and Cancel while the mail is being sent.
#include <windows.h>
// The status bar's messages.
#include <commctrl.h>

#include <algorithm>

#include "../form_ids.h"
#include "app_fixture_win.h"
#include "gtest/gtest.h"
#include "smtp_peer_win.h"
#include "support/support_ids.h"

using namespace apptest;
using support::testing::CheckMail;
using support::testing::HostToWin;
using support::testing::MailFacts;
using support::testing::SmtpPeer;
using support::testing::WinToHost;

namespace {

const char kSupport[] = "support@kelvanedev.com";
const char kSubmit[] = "submit@kelvanedev.com";

HWND Ctl(HWND w, int id) {
  return harness::FindControlById(w, id);
}

struct Box {
  HWND hwnd = nullptr;
  std::string caption, text;
};

// The next message box of the program (not the file box).
Box WaitBox(DWORD pid, DWORD timeout_ms = 20000) {
  Box b;
  b.hwnd = harness::WaitFor(
      [&]() -> HWND {
        HWND h = harness::FindTopWindow(pid, "#32770", nullptr);
        return h && GetDlgItem(h, 0xFFFF) ? h : nullptr;
      },
      timeout_ms);
  if (b.hwnd) {
    b.caption = harness::GetText(b.hwnd);
    b.text = harness::GetText(GetDlgItem(b.hwnd, 0xFFFF));
  }
  return b;
}

bool WaitGone(HWND w, DWORD timeout_ms = 15000) {
  return harness::WaitFor([&] { return IsWindow(w) && IsWindowVisible(w) ? nullptr : HWND(1); },
                          timeout_ms) != nullptr;
}

void Answer(const Box& b) {
  harness::Click(GetDlgItem(b.hwnd, IDOK));
  WaitGone(b.hwnd);
}

bool FileThere(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The window is hidden a moment before its close handler has removed its files: wait for them.
bool GoneSoon(const std::string& dir, const std::string& pattern) {
  return harness::WaitFor(
             [&]() -> HWND {
               WIN32_FIND_DATAA fd;
               HANDLE h = FindFirstFileA((dir + pattern).c_str(), &fd);
               if (h == INVALID_HANDLE_VALUE) return HWND(1);
               FindClose(h);
               return nullptr;
             },
             5000) != nullptr;
}

// The names of the files in a folder that match a pattern.
std::vector<std::string> FilesLike(const std::string& dir, const std::string& pattern) {
  std::vector<std::string> out;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((dir + pattern).c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return out;
  do out.push_back(fd.cFileName);
  while (FindNextFileA(h, &fd));
  FindClose(h);
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
    out.push_back(text.substr(start, at - start));
  if (start < text.size()) out.push_back(text.substr(start));
  return out;
}

// The length of the status bar's text (one simple panel; its text does not cross processes).
int StatusLength(HWND w) {
  DWORD_PTR got = 0;
  if (!SendMessageTimeoutA(Ctl(w, kIdSupStatusBar), SB_GETTEXTLENGTHA, SB_SIMPLEID, 0,
                           SMTO_ABORTIFHUNG, 1000, &got))
    return -1;
  return int(LOWORD(got));
}

// tarnex.exe started from a folder of its own (splash off), its main window, and the support
// request window opened from the Help menu.
class SupportWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteValue(HKEY_CURRENT_USER, kOptionsKey, "splash", "0");
    WriteFile(folder_.Path("problems.log"), "C:\\x.exe\r\nPROBLEM: Could not scan this file.\r\n");
    WriteFile(folder_.Path("kelvlive.log"), "update check\r\n");
    app_ = folder_.Start();
    ASSERT_TRUE(app_.ok());
    main_ = WaitForMainWindow(app_.pid());
    ASSERT_NE(main_, nullptr);
    ASSERT_TRUE(harness::WaitFor(
        [&] { return harness::GetText(Ctl(main_, kIdStatusText)) == "Ready." ? main_ : nullptr; },
        20000));
  }

  void TearDown() override {
    if (main_ && IsWindow(main_)) {
      PostCommand(main_, kCmdExit);
      app_.Wait(20000);
    }
  }

  HWND OpenSupport() {
    PostCommand(main_, kCmdContact);
    HWND w =
        harness::WaitForTopWindow(app_.pid(), TARNEX_RTECHSUP_CLASS, "Contact Kelvane Development");
    if (w) harness::WaitFor([&] { return Ctl(w, kIdSupStatusBar); }, 5000);
    return w;
  }

  void ChooseSubject(HWND w, int index) {
    HWND cb = Ctl(w, kIdSupSubject);
    SendMessageA(cb, CB_SETCURSEL, WPARAM(index), 0);
    PostMessageA(w, WM_COMMAND, MAKEWPARAM(kIdSupSubject, CBN_SELCHANGE), LPARAM(cb));
    Sleep(400);
    // The window has taken the change once "Attach File(s)" follows the subject.
    const bool submission = index == 1;
    harness::WaitFor(
        [&] { return (IsWindowEnabled(Ctl(w, kIdSupAttachBtn)) != FALSE) == submission ? w : nullptr; },
        10000);
  }

  // Fills the three fields and the message.
  void Fill(HWND w, const std::string& server, const std::string& address,
            const std::string& message) {
    harness::SetText(Ctl(w, kIdSupMailServer), server);
    harness::SetText(Ctl(w, kIdSupEmailAddress), address);
    harness::SetText(Ctl(w, kIdSupMessage), message);
  }

  // The preview's lines; the preview is closed again with its Ok button.
  std::vector<std::string> Preview(HWND w, const std::string& shot = "") {
    harness::Click(Ctl(w, kIdSupPreviewBtn));
    HWND p = harness::WaitForTopWindow(app_.pid(), TARNEX_PREVIEW_CLASS, "Email Preview");
    if (!p) return {"<no preview>"};
    harness::WaitFor([&] { return Ctl(p, IDOK); }, 5000);
    if (!shot.empty()) Shot(shot, p);
    std::vector<std::string> lines = SplitCrLf(harness::GetText(Ctl(p, kIdPreviewMemo)));
    harness::Click(Ctl(p, IDOK));
    EXPECT_TRUE(WaitGone(p));
    return lines;
  }

  // Presses "Attach File(s)" and waits for the open box and its file name field; *dlg and
  // *name_box stay null when either does not come.
  void OpenAttachBox(HWND w, HWND* dlg, HWND* name_box) {
    *name_box = nullptr;
    harness::Click(Ctl(w, kIdSupAttachBtn));
    *dlg = harness::WaitForTopWindow(app_.pid(), "#32770", "Open", 30000);
    if (!*dlg) return;
    const HWND box = *dlg;
    *name_box = harness::WaitFor(
        [&]() -> HWND {
          HWND c = Ctl(box, 0x47C);  // the file name field (0x480 in the older style of box)
          return c ? c : Ctl(box, 0x480);
        },
        5000);
  }

  // Chooses files in the open box of "Attach File(s)": the folder first, then the names.
  void Attach(HWND w, const std::string& dir, const std::vector<std::string>& names) {
    const std::string before = harness::GetText(Ctl(w, kIdSupAttaches));
    HWND dlg = nullptr, name_box = nullptr;
    OpenAttachBox(w, &dlg, &name_box);
    ASSERT_NE(dlg, nullptr) << "no open box";
    ASSERT_NE(name_box, nullptr);
    harness::SetText(name_box, dir);
    harness::Click(GetDlgItem(dlg, IDOK));
    Sleep(700);
    std::string list;
    for (const std::string& n : names) list += "\"" + n + "\" ";
    harness::SetText(name_box, names.size() == 1 ? names[0] : list);
    harness::Click(GetDlgItem(dlg, IDOK));
    ASSERT_TRUE(WaitGone(dlg)) << "the open box stayed";
    // The archive is built before the attachment list changes.
    harness::WaitFor(
        [&] { return harness::GetText(Ctl(w, kIdSupAttaches)) != before ? w : nullptr; }, 20000);
  }

  std::vector<std::string> SystemLinesWanted() {
    char buf[MAX_PATH];
    GetSystemDirectoryA(buf, MAX_PATH);
    std::string sys = buf;
    GetWindowsDirectoryA(buf, MAX_PATH);
    std::string win = buf;
    std::string dbline = harness::GetText(Ctl(main_, kIdDatabaseInfo));  // "Database vX, dated"
    std::string version = dbline.substr(10, dbline.find(", dated") - 10);
    return {"System Directory: " + sys,
            "Windows Directory: " + win,
            "Install Directory: " + folder_.dir(),
            "Tarnex Version Info: 3145",
            "Vexor! Version Info: ",
            "Database Version Info: " + version};
  }

  AppFolder folder_;
  harness::Process app_;
  HWND main_ = nullptr;
};

TEST_F(SupportWindow, TechSupportRequestCarriesTheLogsToTheSupportAddress) {
  SmtpPeer peer("ok", "gui_tech_support");
  ASSERT_TRUE(peer.ok());
  HWND w = OpenSupport();
  ASSERT_NE(w, nullptr);
  // The window as designed.
  for (const char* label : {"Mailserver Address:", "Email address:", "Subject:"})
    EXPECT_NE(harness::FindControl(w, "Static", label), nullptr) << label;
  EXPECT_EQ(harness::GetText(Ctl(w, kIdSupSubject)), "Tech Support");
  EXPECT_FALSE(IsWindowEnabled(Ctl(w, kIdSupAttachBtn)));
  EXPECT_EQ(harness::GetText(Ctl(w, kIdSupAttachBtn)), "Attach File(s)");
  EXPECT_EQ(harness::GetText(Ctl(w, IDCANCEL)), "&Cancel");
  std::vector<std::string> notice = SplitCrLf(harness::GetText(Ctl(w, kIdSupNotice)));
  ASSERT_EQ(notice.size(), 6u);
  EXPECT_EQ(notice[0].rfind("Using this interface to request technical support", 0), 0u);
  EXPECT_EQ(notice[5], kSupport);
  // "logs.zip" is built as the window opens.
  EXPECT_TRUE(FileThere(folder_.Path("logs.zip")));
  Fill(w, peer.Address(), "user@example.org", "My scan stopped.\r\n.\r\nThanks");
  Shot("support_request", w);

  std::vector<std::string> want = {"To: " + std::string(kSupport),
                                   "From: user@example.org",
                                   "Subject: Tech Support",
                                   "",
                                   "My scan stopped.",
                                   ".",
                                   "Thanks",
                                   "",
                                   "---",
                                   ""};
  std::vector<std::string> preview = Preview(w, "support_preview");
  ASSERT_GE(preview.size(), want.size() + 7 + 3) << harness::GetText(w);
  EXPECT_EQ(std::vector<std::string>(preview.begin(), preview.begin() + long(want.size())), want);
  std::vector<std::string> sys = SystemLinesWanted();
  EXPECT_EQ(std::vector<std::string>(preview.begin() + long(want.size()) + 1,
                                     preview.begin() + long(want.size()) + 7),
            sys);
  EXPECT_EQ(std::vector<std::string>(preview.end() - 3, preview.end()),
            (std::vector<std::string>{"", "Attachments", folder_.Path("logs.zip")}));

  harness::Click(Ctl(w, kIdSupSendBtn));
  Box b = WaitBox(app_.pid());
  EXPECT_EQ(b.caption, "Success!");
  EXPECT_EQ(b.text, "Your message has been delivered.  You should expect a reply within 48 hours.");
  Answer(b);
  ASSERT_TRUE(WaitGone(w));
  EXPECT_TRUE(GoneSoon(folder_.dir(), "logs.zip"));
  std::string v;
  // The settings are written as the window closes, a moment after it is hidden.
  harness::WaitFor(
      [&] { return ReadValue(HKEY_CURRENT_USER, kOptionsKey, "emailaddress", &v) ? w : nullptr; },
      10000);
  EXPECT_TRUE(ReadValue(HKEY_CURRENT_USER, kOptionsKey, "mailserver", &v));
  EXPECT_EQ(v, peer.Address());
  EXPECT_TRUE(ReadValue(HKEY_CURRENT_USER, kOptionsKey, "emailaddress", &v));
  EXPECT_EQ(v, "user@example.org");

  std::vector<std::string> kept = peer.Kept();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(peer.Log()[0], "MAIL user@example.org");
  EXPECT_EQ(peer.Log()[1], std::string("RCPT ") + kSupport);
  MailFacts f = CheckMail(kept[0], "");
  EXPECT_EQ(f.Values("defects"), std::vector<std::string>{"0"});
  EXPECT_EQ(f.Header("To"), std::vector<std::string>{kSupport});
  EXPECT_EQ(f.Header("Subject"), std::vector<std::string>{"Tech Support"});
  EXPECT_EQ(f.Header("From"), std::vector<std::string>{"user@example.org"});
  EXPECT_EQ(f.Header("Sender"), std::vector<std::string>{"user@example.org"});
  EXPECT_EQ(f.Values("charset"), std::vector<std::string>{"windows-1252"});
  EXPECT_EQ(f.Header("Message-ID").size(), 1u);
  std::vector<std::string> body = f.Values("body");
  ASSERT_EQ(body.size(), 3u + 3 + 7) << kept[0];
  EXPECT_EQ(std::vector<std::string>(body.begin(), body.begin() + 6),
            (std::vector<std::string>{"My scan stopped.", ".", "Thanks", "", "---", ""}));
  EXPECT_EQ(std::vector<std::string>(body.begin() + 7, body.end()), sys);
  EXPECT_EQ(f.Row("unzip", "logs.zip"),
            (std::vector<std::string>{"logs.zip", "0", "logfile.txt,kelvlive.log,problems.log"}));
  for (const auto& m : f.Of("member")) {
    if (m[1] != "logfile.txt") {  // the session log grows while the program runs
      EXPECT_EQ(ReadFile(HostToWin(m[2])), ReadFile(folder_.Path(m[1]))) << m[1];
    }
  }
}

TEST_F(SupportWindow, FileSubmissionWithTwoAttachOperations) {
  SmtpPeer peer("ok", "gui_file_submission");
  ASSERT_TRUE(peer.ok());
  // The suspect files live elsewhere, in a folder with a blank in its name.
  std::string files = folder_.Path("suspects here\\");
  CreateDirectoryA(files.c_str(), nullptr);
  WriteFile(files + "evil one.exe", std::string("MZ\x90\0", 4) + std::string(5000, 'A'));
  WriteFile(files + "evil2.dll", std::string("MZ") + std::string(3000, 'B'));
  HWND w = OpenSupport();
  ASSERT_NE(w, nullptr);

  ChooseSubject(w, 1);  // "File Submission"
  EXPECT_EQ(harness::GetText(Ctl(w, kIdSupSubject)), "File Submission");
  EXPECT_TRUE(IsWindowEnabled(Ctl(w, kIdSupAttachBtn)));
  EXPECT_EQ(harness::GetText(Ctl(w, kIdSupAttaches)), "");
  Attach(w, files, {"evil2.dll"});
  Attach(w, files, {"evil one.exe"});
  std::vector<std::string> archives = FilesLike(folder_.dir(), "suspect_*.zip");
  ASSERT_EQ(archives.size(), 2u);
  std::string shown = harness::GetText(Ctl(w, kIdSupAttaches));
  EXPECT_EQ(shown.size(), archives[0].size() + archives[1].size() + 2) << shown;
  for (const std::string& a : archives) EXPECT_NE(shown.find(a + ";"), std::string::npos) << shown;
  Shot("support_file_submission", w);

  Fill(w, peer.Address(), "user@example.org", "Two suspicious files.");
  std::vector<std::string> preview = Preview(w);
  ASSERT_GE(preview.size(), 9u);
  EXPECT_EQ(preview[0], std::string("To: ") + kSubmit);
  EXPECT_EQ(std::find(preview.begin(), preview.end(), "---"), preview.end())
      << "system lines shown outside Tech Support";
  EXPECT_EQ(preview[preview.size() - 3], "Attachments");
  for (const std::string& line : preview)
    EXPECT_EQ(line.find("QUARZOLT"), std::string::npos) << "the password in the preview";

  harness::Click(Ctl(w, kIdSupSendBtn));
  Box b = WaitBox(app_.pid());
  EXPECT_EQ(b.caption, "Success!");
  Answer(b);
  ASSERT_TRUE(WaitGone(w));
  EXPECT_TRUE(GoneSoon(folder_.dir(), "suspect_*.zip")) << "suspect archives left";

  std::vector<std::string> kept = peer.Kept();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(peer.Log()[1], std::string("RCPT ") + kSubmit);
  MailFacts f = CheckMail(kept[0], "QUARZOLT");
  EXPECT_EQ(f.Values("defects"), std::vector<std::string>{"0"});
  EXPECT_EQ(f.Header("To"), std::vector<std::string>{kSubmit});
  EXPECT_EQ(f.Header("Subject"), std::vector<std::string>{"File Submission"});
  // The mail carries the system lines for every subject.
  std::vector<std::string> body = f.Values("body");
  EXPECT_EQ(body.size(), 1u + 3 + 7);
  ASSERT_EQ(f.Of("unzip").size(), 2u);
  // The first archive holds the first file; the second also holds the files of the first.
  std::vector<std::string> members;
  for (const auto& u : f.Of("unzip")) {
    EXPECT_EQ(u[1], "0") << u[0];
    members.push_back(u.size() > 2 ? u[2] : "");
    EXPECT_NE(f.Row("nopass", u[0]).at(1), "0") << u[0] << " opens without the password";
    EXPECT_EQ(f.Row("sevenzip", u[0]).at(1), "0") << u[0];
  }
  std::sort(members.begin(), members.end());
  EXPECT_EQ(members, (std::vector<std::string>{"evil2.dll", "evil2.dll,evil one.exe"}));
  for (const auto& m : f.Of("member"))
    EXPECT_EQ(ReadFile(HostToWin(m[2])), ReadFile(files + m[1])) << m[1];
  // The password is nowhere in the mail or the session log.
  EXPECT_EQ(ReadFile(HostToWin(kept[0])).find("QUARZOLT"), std::string::npos);
  EXPECT_EQ(ReadFile(folder_.Path("logfile.txt")).find("QUARZOLT"), std::string::npos);
}

// Feedback goes to the feedback address; the server and address used are there the next time the
// window opens.
TEST_F(SupportWindow, FeedbackIsRoutedAndTheServerIsRememberedForTheNextTime) {
  SmtpPeer peer("ok", "gui_feedback");
  ASSERT_TRUE(peer.ok());
  // A resident monitor with a version resource (3.1.2.3145): its version travels in the mail.
  char exe[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string bin = exe;
  bin.erase(bin.find_last_of('\\') + 1);
  ASSERT_TRUE(
      CopyFileA((bin + "support_versioned.exe").c_str(), folder_.Path("vexor.exe").c_str(), FALSE));
  HWND w = OpenSupport();
  ASSERT_NE(w, nullptr);
  ChooseSubject(w, 2);
  EXPECT_EQ(harness::GetText(Ctl(w, kIdSupSubject)), "Feedback");
  Fill(w, peer.Address(), "fan@example.org", "Great program!");
  harness::Click(Ctl(w, kIdSupSendBtn));
  Box b = WaitBox(app_.pid());
  EXPECT_EQ(b.caption, "Success!");
  Answer(b);
  ASSERT_TRUE(WaitGone(w));
  std::vector<std::string> kept = peer.Kept();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(peer.Log()[1], "RCPT feedback@kelvanedev.com");
  MailFacts f = CheckMail(kept[0], "");
  EXPECT_EQ(f.Values("defects"), std::vector<std::string>{"0"});
  EXPECT_EQ(f.Header("To"), std::vector<std::string>{"feedback@kelvanedev.com"});
  EXPECT_EQ(f.Header("Subject"), std::vector<std::string>{"Feedback"});
  EXPECT_TRUE(f.Of("attachment").empty());
  EXPECT_EQ(f.Values("body").at(0), "Great program!");
  std::vector<std::string> body = f.Values("body");
  EXPECT_NE(std::find(body.begin(), body.end(), "Vexor! Version Info: 3.1.2.3145"), body.end());

  w = OpenSupport();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(harness::GetText(Ctl(w, kIdSupMailServer)), peer.Address());
  EXPECT_EQ(harness::GetText(Ctl(w, kIdSupEmailAddress)), "fan@example.org");
  EXPECT_EQ(harness::GetText(Ctl(w, kIdSupMessage)), "");
  EXPECT_EQ(harness::GetText(Ctl(w, kIdSupSubject)), "Tech Support");
  harness::Click(Ctl(w, IDCANCEL));
  ASSERT_TRUE(WaitGone(w));
}

// What is refused before any connection, and what the server's errors show; the window stays
// open with its input after each.
TEST_F(SupportWindow, RefusalsAndServerErrorsKeepTheWindowOpen) {
  SmtpPeer peer("reject-rcpt", "gui_refusals");
  ASSERT_TRUE(peer.ok());
  HWND w = OpenSupport();
  ASSERT_NE(w, nullptr);

  // Switching subjects: File Submission enables Attach, Feedback disables it again.
  ChooseSubject(w, 1);
  EXPECT_TRUE(IsWindowEnabled(Ctl(w, kIdSupAttachBtn)));
  EXPECT_EQ(harness::GetText(Ctl(w, kIdSupAttaches)), "");
  ChooseSubject(w, 2);
  EXPECT_FALSE(IsWindowEnabled(Ctl(w, kIdSupAttachBtn)));
  EXPECT_EQ(harness::GetText(Ctl(w, kIdSupAttaches)), "");

  // Both fields empty: two input boxes; the second one cancelled.
  Fill(w, "", "", "hello");
  harness::Click(Ctl(w, kIdSupSendBtn));
  HWND in = harness::WaitForTopWindow(app_.pid(), TARNEX_INPUTBOX_CLASS, "Email address required");
  ASSERT_NE(in, nullptr);
  harness::WaitFor([&] { return Ctl(in, kIdInputText); }, 5000);
  EXPECT_EQ(harness::GetText(Ctl(in, kIdInputPrompt)), "Please enter your email address:");
  Shot("support_input_box", in);
  harness::SetText(Ctl(in, kIdInputText), "typed@example.org");
  harness::Click(Ctl(in, IDOK));
  ASSERT_TRUE(WaitGone(in));
  in =
      harness::WaitForTopWindow(app_.pid(), TARNEX_INPUTBOX_CLASS, "Email server address required");
  ASSERT_NE(in, nullptr);
  harness::WaitFor([&] { return Ctl(in, IDCANCEL); }, 5000);
  harness::Click(Ctl(in, IDCANCEL));
  Box b = WaitBox(app_.pid());
  EXPECT_EQ(b.caption, "Unsufficient information");
  EXPECT_EQ(b.text, "You did not enter the information required to continue");
  Answer(b);
  EXPECT_EQ(harness::GetText(Ctl(w, kIdSupEmailAddress)), "typed@example.org");

  struct Case {
    std::string server, address, subject, message, caption;
  } cases[] = {
      {peer.Address(), "user.example.org", "Feedback", "hi", "Invalid email address"},
      {peer.Address(), "user@example.org", "Feedback", "", "No message to send"},
      {peer.Address(), "user@example.org", "Feedback\r\nBcc: victim@example.net", "hi",
       "Invalid entry"},
      {peer.Address(), "user@example.org\r\nX-Injected: 1", "Feedback", "hi", "Invalid entry"},
  };
  for (const Case& c : cases) {
    Fill(w, c.server, c.address, c.message);
    harness::SetText(Ctl(w, kIdSupSubject), c.subject);
    harness::Click(Ctl(w, kIdSupSendBtn));
    b = WaitBox(app_.pid());
    EXPECT_EQ(b.caption, c.caption) << c.address << " / " << c.subject;
    Answer(b);
  }
  EXPECT_TRUE(peer.Log().empty()) << "a refused request reached the server";

  // The server refuses the recipient.
  Fill(w, peer.Address(), "user@example.org", "hi");
  harness::SetText(Ctl(w, kIdSupSubject), "Feedback");
  harness::Click(Ctl(w, kIdSupSendBtn));
  b = WaitBox(app_.pid());
  EXPECT_EQ(b.caption, "Error communicating with mail server");
  EXPECT_EQ(b.text, "I could not communicate with " + peer.Address() +
                        ".  Please check the server name and try again.");
  Shot("support_server_error", b.hwnd);
  Answer(b);
  EXPECT_EQ(peer.Log().size(), 2u);
  EXPECT_TRUE(peer.Kept().empty());
  // The buttons come back once the box is answered.
  harness::WaitFor([&] { return IsWindowEnabled(Ctl(w, kIdSupPreviewBtn)) ? w : nullptr; }, 10000);
  EXPECT_TRUE(IsWindowEnabled(Ctl(w, kIdSupSendBtn)));
  EXPECT_TRUE(IsWindowEnabled(Ctl(w, kIdSupPreviewBtn)));
  EXPECT_EQ(harness::GetText(Ctl(w, kIdSupMessage)), "hi");

  // Nothing listens any more: the connection is refused.
  peer.Stop();
  harness::Click(Ctl(w, kIdSupSendBtn));
  b = WaitBox(app_.pid());
  EXPECT_EQ(b.caption, "Error communicating with mail server");
  Answer(b);
  // A server name that cannot be used at all fails at once.
  harness::SetText(Ctl(w, kIdSupMailServer), "127.0.0.1:99999");
  harness::Click(Ctl(w, kIdSupSendBtn));
  b = WaitBox(app_.pid());
  EXPECT_EQ(b.caption, "Error connecting to mail server");
  EXPECT_EQ(b.text,
            "I could not connect to 127.0.0.1:99999.  Please check the server name and "
            "try again.");
  Answer(b);
  EXPECT_TRUE(IsWindow(w) && IsWindowVisible(w));

  // Esc is Cancel: the window closes and takes "logs.zip" along.
  HWND edit = Ctl(w, kIdSupMailServer);
  PostMessageA(edit, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
  PostMessageA(edit, WM_KEYUP, VK_ESCAPE, 0xC0010001);
  ASSERT_TRUE(WaitGone(w));
  EXPECT_TRUE(GoneSoon(folder_.dir(), "logs.zip"));
}

// Cancel while the server holds its answer to the message: the session is dropped, nothing is
// delivered, and the suspect archive goes with the window.
TEST_F(SupportWindow, CancelWhileSending) {
  SmtpPeer peer("slow-data", "gui_cancel");
  ASSERT_TRUE(peer.ok());
  WriteFile(folder_.Path("sample.bin"), std::string(20000, 'S'));
  HWND w = OpenSupport();
  ASSERT_NE(w, nullptr);
  ChooseSubject(w, 1);
  Attach(w, folder_.dir(), {"sample.bin"});
  ASSERT_EQ(FilesLike(folder_.dir(), "suspect_*.zip").size(), 1u);
  Fill(w, peer.Address(), "user@example.org", "Please look at this.");
  harness::Click(Ctl(w, kIdSupSendBtn));
  ASSERT_TRUE(peer.WaitForLog("DATA held", 20000));
  EXPECT_FALSE(IsWindowEnabled(Ctl(w, kIdSupSendBtn))) << "Send stays enabled while mailing";
  EXPECT_FALSE(IsWindowEnabled(Ctl(w, kIdSupPreviewBtn)));
  Shot("support_sending", w);
  harness::Click(Ctl(w, IDCANCEL));
  ASSERT_TRUE(WaitGone(w));
  EXPECT_EQ(harness::FindTopWindow(app_.pid(), "#32770", nullptr), nullptr)
      << "a message box after Cancel";
  EXPECT_TRUE(GoneSoon(folder_.dir(), "suspect_*.zip"));
  EXPECT_TRUE(peer.Kept().empty());
  // The main window is usable again.
  EXPECT_TRUE(IsWindowEnabled(main_));
}

}  // namespace

// The server accepts the mail, then ends the session badly: it closes the connection at once, or
// answers QUIT with 554. The mail went, so the user is told it was delivered (a retry would send
// it twice); the window closes, and the session log keeps what the server did.
TEST_F(SupportWindow, MailAcceptedThenTheSessionEndsBadlyCountsAsDelivered) {
  struct Case {
    const char* mode;
    const char* logged;  // a part of the session-log line
  } cases[] = {{"close-after-data", "ended the session itself"},
               {"quit-554", "answered QUIT with error 554"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    SmtpPeer peer(c.mode, std::string("gui_") + c.mode);
    ASSERT_TRUE(peer.ok());
    HWND w = OpenSupport();
    ASSERT_NE(w, nullptr);
    ChooseSubject(w, 2);
    Fill(w, peer.Address(), "user@example.org", "Once only, please.");
    harness::Click(Ctl(w, kIdSupSendBtn));
    Box b = WaitBox(app_.pid(), 20000);
    EXPECT_EQ(b.caption, "Success!") << b.text;
    if (!b.hwnd) {
      ADD_FAILURE() << "no box; the status is " << StatusLength(w) << " characters long";
      harness::Click(Ctl(w, IDCANCEL));
    } else {
      Answer(b);
    }
    ASSERT_TRUE(WaitGone(w));
    EXPECT_EQ(peer.Kept().size(), 1u);
    bool logged = false;
    for (const std::string& line : folder_.LogMessages())
      logged = logged || line.find(c.logged) != std::string::npos;
    if (std::string(c.mode) == "quit-554") {
      EXPECT_TRUE(logged) << "no log line: " << c.logged;
    }
  }
}

// A suspect file held open by another program cannot be read: Attach says so, and nothing is
// attached for it; the next attach does not try it again.
TEST_F(SupportWindow, UnreadableSuspectFileIsRefusedAtAttach) {
  std::string files = folder_.Path("held\\");
  CreateDirectoryA(files.c_str(), nullptr);
  WriteFile(files + "locked.exe", std::string("MZ") + std::string(4000, 'L'));
  WriteFile(files + "good.exe", std::string("MZ") + std::string(4000, 'G'));
  // Held open with no sharing, as a running program or another scanner would.
  HANDLE held = CreateFileA((files + "locked.exe").c_str(), GENERIC_READ, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  HWND w = OpenSupport();
  ASSERT_NE(w, nullptr);
  ChooseSubject(w, 1);
  HWND dlg = nullptr, name_box = nullptr;
  OpenAttachBox(w, &dlg, &name_box);
  ASSERT_NE(dlg, nullptr);
  ASSERT_NE(name_box, nullptr);
  harness::SetText(name_box, files + "locked.exe");
  harness::Click(GetDlgItem(dlg, IDOK));
  Box b = WaitBox(app_.pid(), 20000);
  EXPECT_EQ(b.caption, "Could not read file(s)");
  EXPECT_NE(b.text.find("locked.exe"), std::string::npos) << b.text;
  Shot("support_unreadable", b.hwnd);
  Answer(b);
  EXPECT_EQ(harness::GetText(Ctl(w, kIdSupAttaches)), "");
  EXPECT_TRUE(FilesLike(folder_.dir(), "suspect_*.zip").empty()) << "an archive without the file";

  Attach(w, files, {"good.exe"});
  CloseHandle(held);
  std::vector<std::string> archives = FilesLike(folder_.dir(), "suspect_*.zip");
  ASSERT_EQ(archives.size(), 1u) << WaitBox(app_.pid(), 100).text;
  std::string zip = ReadFile(folder_.Path(archives[0]));
  EXPECT_NE(zip.find("good.exe"), std::string::npos);
  EXPECT_EQ(zip.find("locked.exe"), std::string::npos) << "the failed file was tried again";
  EXPECT_EQ(harness::GetText(Ctl(w, kIdSupAttaches)), archives[0] + ";");
  harness::Click(Ctl(w, IDCANCEL));
  ASSERT_TRUE(WaitGone(w));
}

// A long message previews whole, and at once (the memo gets its text one time, not once a line).
TEST_F(SupportWindow, LongMessagePreviewsWhole) {
  HWND w = OpenSupport();
  ASSERT_NE(w, nullptr);
  ChooseSubject(w, 2);
  std::string message;
  for (int i = 1; i <= 3000; ++i) message += "line " + std::to_string(i) + "\r\n";
  Fill(w, "127.0.0.1", "user@example.org", message);
  std::vector<std::string> preview = Preview(w);
  ASSERT_GE(preview.size(), 4u + 3000);
  EXPECT_EQ(preview[4], "line 1");
  EXPECT_EQ(preview[4 + 2999], "line 3000");
  harness::Click(Ctl(w, IDCANCEL));
  ASSERT_TRUE(WaitGone(w));
}

// Building the archive of a large file lets the window go on: it answers, and Cancel stops the
// archive at once; nothing is left behind.
TEST_F(SupportWindow, LargeAttachmentShowsProgressAndCancelStopsIt) {
  std::string text;
  for (int i = 0; text.size() < (120u << 20); ++i)
    text += "[02/03/2004 10:00:0" + std::to_string(i % 10) + "] entry " + std::to_string(i * 7919) +
            " of the big log\r\n";
  WriteFile(folder_.Path("big.log"), text);
  text.clear();
  text.shrink_to_fit();
  HWND w = OpenSupport();
  ASSERT_NE(w, nullptr);
  ChooseSubject(w, 1);
  HWND dlg = nullptr, name_box = nullptr;
  OpenAttachBox(w, &dlg, &name_box);
  ASSERT_NE(dlg, nullptr);
  ASSERT_NE(name_box, nullptr);
  harness::SetText(name_box, folder_.Path("big.log"));
  harness::Click(GetDlgItem(dlg, IDOK));
  ASSERT_TRUE(WaitGone(dlg));
  // While the archive is built the buttons that would start other work are disabled (the status
  // bar shows the percentage, which its text message does not tell another process).
  ASSERT_TRUE(harness::WaitFor(
      [&]() -> HWND { return IsWindowEnabled(Ctl(w, kIdSupSendBtn)) ? nullptr : w; }, 30000))
      << "box: " << WaitBox(app_.pid(), 100).text;
  DWORD_PTR answer = 0;
  EXPECT_NE(SendMessageTimeoutA(w, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &answer), 0)
      << "the window does not answer while the archive is built";
  EXPECT_GT(StatusLength(w), -1);
  Shot("support_attaching", w);
  harness::Click(Ctl(w, IDCANCEL));
  ASSERT_TRUE(WaitGone(w, 5000)) << "Cancel did not stop the archive";
  EXPECT_EQ(harness::FindTopWindow(app_.pid(), "#32770", nullptr), nullptr);
  EXPECT_TRUE(GoneSoon(folder_.dir(), "suspect_*"));
  EXPECT_TRUE(IsWindowEnabled(main_));
}
