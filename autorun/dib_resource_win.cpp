/*
 * Load checks the resource's sizes, builds the palette from the colour table and, with that
 * palette realised on the screen's context, has the pixels converted into a device bitmap. Draw
 * then copies that bitmap through a temporary memory context. Width and height are read straight
 * from the resource, so the module must stay loaded while the object is in use.
 */
#include "dib_resource_win.h"

#include <vector>

namespace cdstart {

DibResource::~DibResource() {
  // The bitmap first, then the palette it was realised with.
  bitmap_.reset();
  palette_.reset();
}

bool DibResource::Load(HINSTANCE module, int id) {
  HRSRC res = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2) /* RT_BITMAP */);
  if (!res) return false;
  HGLOBAL loaded = LoadResource(module, res);
  const auto* header = loaded ? static_cast<const BITMAPINFOHEADER*>(LockResource(loaded)) : nullptr;
  DWORD size = SizeofResource(module, res);
  if (!header || size < sizeof(BITMAPINFOHEADER) || header->biSize < sizeof(BITMAPINFOHEADER))
    return false;
  // A zero biClrUsed means the full table for the depth: 4 bits give 16 entries, 8 bits give 256.
  DWORD colours = header->biClrUsed ? header->biClrUsed
                  : header->biBitCount < 32 ? DWORD{1} << header->biBitCount
                                            : 0;
  // The pixels follow the 40-byte header and the colour table; both must lie inside the resource.
  if (colours > (size - sizeof(BITMAPINFOHEADER)) / sizeof(RGBQUAD)) return false;
  const auto* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(header) +
                                                       sizeof(BITMAPINFOHEADER));
  header_ = header;
  colours_ = colours;

  if (colours_ <= 256) {
    // LOGPALETTE already contains one entry, so the buffer has one to spare: 8 + 256 * 4 = 1032
    // bytes for 256 colours.
    std::vector<BYTE> buf(sizeof(LOGPALETTE) + colours_ * sizeof(PALETTEENTRY));
    auto* lp = reinterpret_cast<LOGPALETTE*>(buf.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = static_cast<WORD>(colours_);
    for (DWORD i = 0; i < colours_; ++i) {
      lp->palPalEntry[i].peRed = table[i].rgbRed;
      lp->palPalEntry[i].peGreen = table[i].rgbGreen;
      lp->palPalEntry[i].peBlue = table[i].rgbBlue;
      lp->palPalEntry[i].peFlags = 0;
    }
    palette_.reset(CreatePalette(lp));
    if (!palette_) return false;
  }

  WindowDc screen(nullptr);
  // CreateDIBitmap matches colours through the palette selected in the context, so it is selected
  // and realised first; the old one goes back before the shared screen context is released.
  HPALETTE old = palette_ ? SelectPalette(screen.get(), palette_.get(), FALSE) : nullptr;
  if (palette_) RealizePalette(screen.get());
  bitmap_.reset(CreateDIBitmap(screen.get(), header_, CBM_INIT, table + colours_,
                               reinterpret_cast<const BITMAPINFO*>(header_), DIB_RGB_COLORS));
  if (old) SelectPalette(screen.get(), old, FALSE);
  return true;
}

void DibResource::Draw(HDC dc, int x, int y) const {
  if (!bitmap_) return;
  MemoryDc mem(CreateCompatibleDC(dc));
  if (!mem) return;
  // Declared after mem, so the bitmap is deselected before the memory context is deleted.
  Selection sel(mem.get(), bitmap_.get());
  BitBlt(dc, x, y, Width(), Height(), mem.get(), 0, 0, SRCCOPY);
}

}  // namespace cdstart
