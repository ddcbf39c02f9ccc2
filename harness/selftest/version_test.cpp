// The prefixes report the platform the tests expect: Windows 98 (1) or the NT family (2).
#include <windows.h>

#include <cstdlib>
#include <string>

#include "gtest/gtest.h"

TEST(WinePrefix, ReportsThePlatformOfItsPrefix) {
  const char* prefix = std::getenv("SUITE_PREFIX");
  ASSERT_NE(prefix, nullptr) << "tests run through ctest set SUITE_PREFIX";
  OSVERSIONINFOA v{};
  // GetVersionExA fails unless the size is filled in first.
  v.dwOSVersionInfoSize = sizeof v;
  ASSERT_TRUE(GetVersionExA(&v));
  // Any prefix other than win98 is held to the NT branch, which takes every major version from 4
  // up, while Windows 98 must match 4.10 exactly.
  if (std::string(prefix) == "win98") {
    EXPECT_EQ(v.dwPlatformId, DWORD(VER_PLATFORM_WIN32_WINDOWS));
    EXPECT_EQ(v.dwMajorVersion, 4u);
    EXPECT_EQ(v.dwMinorVersion, 10u);
  } else {
    EXPECT_EQ(v.dwPlatformId, DWORD(VER_PLATFORM_WIN32_NT));
    EXPECT_GE(v.dwMajorVersion, 4u);
  }
}
