// The two read-only views of the loaded tables: the trojan list browser (every trojan of the
// database with its dates and description, a quick search by name prefix) and the details window
// (what the last scan found and what is left of it). Both are modal and freed when closed.
#pragma once
#include <windows.h>

#include <functional>
#include <string>

#include "scan/definitions.h"
#include "ui/placement.h"
#include "ui/window.h"

class Ttlist : public ui::Window {
 public:
  // status: the main window's status line (busy, text).
  using StatusFn = std::function<void(bool, const std::string&)>;
  Ttlist(const tarnex::ttrojans& trojans, StatusFn status, std::string link_address);
  // search: text put into the quick-search field once the list is filled.
  void ShowModal(HWND owner, const std::string& search);

  // Selection of list line i: the status, the hint, the dates and the description.
  void SelectTrojan(int i);
  void quicksearchChange();

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  void AppendText(const std::string& text, COLORREF colour, int points);

  const tarnex::ttrojans& trojans_;
  StatusFn status_;
  std::string link_address_;
  ui::PlacementKeeper placement_{"tlist", false};
  bool done_ = false;
  HWND trojanlist_ = nullptr, display_ = nullptr, quicksearch_ = nullptr, closebtn_ = nullptr;
  HWND tip_ = nullptr;
  HFONT listfont_ = nullptr;
};

class Tdetailsform : public ui::Window {
 public:
  void ShowModal(HWND owner, const tarnex::tcleanlist& list);

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  bool done_ = false;
};

// The text of the details window: for each clean list record its name, " * Cleaned" or one
// " * " + path line per file entry, and an empty line; lines end in CR LF.
std::string DetailsText(const tarnex::tcleanlist& list);
// Index of the first name whose first n characters, in ASCII lower case, equal the search text
// in lower case; -1 when none does or the text is empty.
int QuickSearchIndex(const tarnex::ttrojans& trojans, const std::string& text);
