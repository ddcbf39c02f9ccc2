// The support request window: the user writes to the maker with one of three subjects; the mail
// goes through the user's own mail server with the program's logs ("Tech Support") or the chosen
// suspect files ("File Submission") zipped along, and the system facts appended.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "smtp_client.h"
#include "support_rules.h"
#include "ui/window.h"
#include "zip_writer.h"

namespace platform {
class Registry;
}

class Trtechsup : public ui::Window {
 public:
  // facts: everything but the resident monitor's version, which the window reads itself.
  // log: a line of the session log.
  Trtechsup(const support::TSupportFacts& facts, platform::Registry& reg,
            std::function<void(const std::string&)> log);
  ~Trtechsup() override;
  // Shows the window modally; true when it closed with OK (the mail was delivered).
  bool ShowModal(HWND owner);

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  void CreateControls();
  void FormCreate();
  void FormShow();
  void subjectChange();
  void attachbtnClick();
  void previewbtnClick();
  void SendBtnClick();
  void emailRequestDone(int request, int error);
  void CancelBtnClick();
  void FormClose();

  void SetBusyCursor();
  void SetNormalCursor();
  void SetStatusText(const std::string& text);
  void ProInfo(const std::string& caption, const std::string& text);
  void EnableSendButtons(bool on);
  void CloseWith(bool ok);
  std::string SubjectText() const;
  std::vector<std::string> MessageLines() const;
  std::string Folder() const { return facts_.folder; }
  void RebuildAttaches();
  // Builds the archive of Zip_ while the window goes on (messages run, Cancel works); the
  // controls that would start other work are disabled meanwhile.
  support::TZipResult RunZip(const std::string& status);
  void ZipProgress(uint64_t done, uint64_t total);
  // The server accepted the mail: it is delivered, whatever the end of the session brings.
  void Delivered();
  void Log(const std::string& line);

  support::TSupportFacts facts_;
  platform::Registry& reg_;
  std::function<void(const std::string&)> log_;
  support::TSupportSettings settings_;
  support::TSmtpCli email_;
  support::TZip Zip_;
  std::string HdrTo_;
  std::vector<std::string> tempfiles_;
  HMODULE richedit_lib_ = nullptr;
  HFONT font_ = nullptr;
  bool busy_ = false;
  bool done_ = false;
  bool ok_ = false;
  bool closed_ = true;  // until the window exists there is nothing to close
  bool shown_ = false;    // the window runs modally: long work lets messages run
  bool zipping_ = false;
  bool delivered_ = false;  // the server answered the end of the message with 250
  std::string zip_status_;
  int zip_percent_ = -1;

  HWND RichEdit1_ = nullptr, mailserver_ = nullptr, emailaddress_ = nullptr, subject_ = nullptr;
  HWND emessage_ = nullptr, attachbtn_ = nullptr, attaches_ = nullptr;
  HWND SendBtn_ = nullptr, previewbtn_ = nullptr, CancelBtn_ = nullptr, StatusBar1_ = nullptr;
};

// The version of a file's version resource, "%d.%d.%d.%d"; empty without one.
std::string FileVersionText(const std::string& path);
