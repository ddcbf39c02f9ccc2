// One bitmap resource of the executable prepared for drawing: its header as it lies in the loaded
// resource, a logical palette built from its colour table, and a device bitmap made from it.
#pragma once
#include <windows.h>

#include "handles_win.h"

namespace cdstart {

class DibResource {
 public:
  DibResource() = default;
  ~DibResource();
  DibResource(const DibResource&) = delete;
  DibResource& operator=(const DibResource&) = delete;

  bool Load(HINSTANCE module, int id);
  // Copies the whole picture to (x, y) of dc; nothing when no bitmap was made.
  void Draw(HDC dc, int x, int y) const;
  LONG Width() const { return header_ ? header_->biWidth : 0; }
  LONG Height() const { return header_ ? header_->biHeight : 0; }
  HPALETTE Palette() const { return palette_.get(); }

 private:
  const BITMAPINFOHEADER* header_ = nullptr;  // inside the module's resource, never freed
  DWORD colours_ = 0;
  GdiHandle<HPALETTE> palette_;
  GdiHandle<HBITMAP> bitmap_;
};

}  // namespace cdstart
