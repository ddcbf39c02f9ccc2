// The support request window: the user writes to the maker with one of three subjects; the mail
// goes through the user's own mail server with the program's logs ("Tech Support") or the chosen
// suspect files ("File Submission") zipped along, and the system facts appended.
#pragma once
#include <windows.h>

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
  Trtechsup(const support::TSupportFacts& facts, platform::Registry& reg);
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

  support::TSupportFacts facts_;
  platform::Registry& reg_;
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

  HWND RichEdit1_ = nullptr, mailserver_ = nullptr, emailaddress_ = nullptr, subject_ = nullptr;
  HWND emessage_ = nullptr, attachbtn_ = nullptr, attaches_ = nullptr;
  HWND SendBtn_ = nullptr, previewbtn_ = nullptr, CancelBtn_ = nullptr, StatusBar1_ = nullptr;
};

// The version of a file's version resource, "%d.%d.%d.%d"; empty without one.
std::string FileVersionText(const std::string& path);
