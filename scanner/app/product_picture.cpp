/*
 * Paints the picture with plain GDI calls, back to front: the band, the shield, then two lines of
 * text. The band fills the rectangle, while shield and text have fixed sizes and are placed from
 * its left edge and middle height.
 */
#include "product_picture.h"

#include "ui/handles.h"

void PaintProductPicture(HDC dc, const RECT& r) {
  // A dark blue band fading down, the product name and a shield mark.
  int h = r.bottom - r.top;
  for (int y = 0; y < h; ++y) {
    // Runs from 40 at the top towards 120 at the bottom. With h = 100, row 50 gives k = 80 and the
    // colour RGB(0, 40, 140).
    int k = 40 + 80 * y / (h ? h : 1);
    ui::GdiObject band(CreateSolidBrush(RGB(0, k / 2, k + 60)));
    RECT line{r.left, r.top + y, r.right, r.top + y + 1};
    FillRect(dc, &line, static_cast<HBRUSH>(band.get()));
  }
  int cx = r.left + 48, cy = r.top + h / 2;
  POINT shield[] = {
      {cx - 22, cy - 26}, {cx + 22, cy - 26}, {cx + 22, cy}, {cx, cy + 28}, {cx - 22, cy}};
  ui::GdiObject gold(CreateSolidBrush(RGB(230, 190, 40)));
  HGDIOBJ old_brush = SelectObject(dc, gold.get());
  Polygon(dc, shield, 5);
  // A brush must not be deleted while selected, so the old one returns before gold goes out of
  // scope; the fonts below follow the same rule.
  SelectObject(dc, old_brush);

  // A negative height asks for the height of the characters themselves, not of the whole line
  // cell.
  ui::GdiObject big(CreateFontA(-30, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, 0, 0,
                                ANTIALIASED_QUALITY, VARIABLE_PITCH | FF_SWISS, "Arial"));
  ui::GdiObject small(CreateFontA(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, 0, 0,
                                  ANTIALIASED_QUALITY, VARIABLE_PITCH | FF_SWISS, "Arial"));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  HGDIOBJ old_font = SelectObject(dc, big.get());
  RECT title{r.left + 90, r.top + h / 2 - 32, r.right - 8, r.top + h / 2 + 4};
  DrawTextA(dc, "Tarnex 3.1", -1, &title, DT_SINGLELINE | DT_LEFT | DT_BOTTOM);
  SelectObject(dc, small.get());
  RECT sub{r.left + 90, r.top + h / 2 + 6, r.right - 8, r.top + h / 2 + 24};
  DrawTextA(dc, "Trojan scanner and remover", -1, &sub, DT_SINGLELINE | DT_LEFT | DT_TOP);
  SelectObject(dc, old_font);
}
