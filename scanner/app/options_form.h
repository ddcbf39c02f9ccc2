// The options dialog: five pages ("General", "Scanning", "Cleaning", "Logging", "Update") over the
// options record of the main window. Modal; Ok copies the controls back into the record (the main
// window then saves it), Cancel reloads the record from the registry.
#pragma once

#include <string>
#include <vector>

#include "ui/handles.h"
#include "ui/window.h"

class Ttarnexform;

class Toptionsform : public ui::Window {
 public:
  explicit Toptionsform(Ttarnexform& main) : main_(main) {}
  // True when the dialog ended with Ok.
  bool ShowModal();

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  void CreateControls();
  void FormShow();  // every field into its control
  void ShowPage(int page);
  void UpdateDependencies();
  void okbtnClick();
  void cancelbtnClick();
  void resetbtnClick();
  void addbtnClick();
  void editbtnClick();
  void removebtnClick();
  void logbrowsebtnClick();
  void usedefaultClick();
  void FillIgnoreList();
  bool OnPage(HWND control) const;
  COLORREF TabBodyColour();

  Ttarnexform& main_;
  bool done_ = false;
  bool ok_ = false;
  std::vector<std::string> ignore_;  // the dialog's own copy of the list
  HWND tabs_ = nullptr;
  ui::GdiObject tabbody_;  // a brush of the tab body's colour, made on first use
  COLORREF tabbody_colour_ = 0;
  std::vector<std::vector<HWND>> pages_;
  HWND splash_ = nullptr, floppy_ = nullptr, vexor_ = nullptr;
  HWND ignorelist_ = nullptr, scanzips_ = nullptr, scanstealth_ = nullptr;
  HWND backup_ = nullptr, autoclean_ = nullptr;
  HWND log_ = nullptr, logfile_ = nullptr, logbrowse_ = nullptr;
  HWND restrict_ = nullptr, k_ = nullptr, kspin_ = nullptr;
  HWND updatechk_ = nullptr, useproxy_ = nullptr, usedefault_ = nullptr;
  HWND address_ = nullptr, port_ = nullptr;
};
