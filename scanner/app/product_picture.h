// The product picture of the splash and the about box, painted into a rectangle.
#pragma once
#include <windows.h>

void PaintProductPicture(HDC dc, const RECT& r);
