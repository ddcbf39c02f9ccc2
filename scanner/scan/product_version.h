// The product's version, shown by the about box, the version block of tarnex.exe and the tools'
// --version.
#pragma once

#define TARNEX_VERSION_TEXT "3.1"
#define TARNEX_BUILD_TEXT "3145"
#define TARNEX_VERSION_NUMBERS 3, 1, 0, 3145

#ifndef RC_INVOKED  // the resource compiler reads the macros above only
namespace tarnex {
inline constexpr char kProductVersion[] = TARNEX_VERSION_TEXT;
inline constexpr char kProductBuild[] = TARNEX_BUILD_TEXT;
}  // namespace tarnex
#endif
