// The 9x personality itself: in a prefix that reports Windows 9x the functions 9x only stubs fail
// as there, called directly or looked up at run time; where the system reports NT they work.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

bool ReportsWindows9x() {
  return (GetVersion() & 0x80000000u) != 0;
}

std::string TempPath(const char* name) {
  char dir[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, dir);
  return std::string(dir) + name;
}

bool MakeFile(const std::string& path) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

TEST(NinexPersonality, StubsFailOn9xAndWorkOnNt) {
  const bool nine = ReportsWindows9x();
  const std::string from = TempPath("ninex from.tmp"), to = TempPath("ninex to.tmp");
  DeleteFileA(to.c_str());
  ASSERT_TRUE(MakeFile(from));

  SetLastError(0);
  const BOOL moved = MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING);
  EXPECT_EQ(moved != FALSE, !nine);
  if (nine) {
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CALL_NOT_IMPLEMENTED));
  }

  // Looked up at run time: the same stub.
  using MoveFn = BOOL(WINAPI*)(LPCSTR, LPCSTR, DWORD);
  const auto looked_up = reinterpret_cast<MoveFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "MoveFileExA")));
  ASSERT_NE(looked_up, nullptr);
  const std::string back = moved ? to : from;
  SetLastError(0);
  const BOOL moved_back = looked_up(back.c_str(), from.c_str(), MOVEFILE_REPLACE_EXISTING);
  EXPECT_EQ(moved_back != FALSE, !nine);
  if (nine) {
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CALL_NOT_IMPLEMENTED));
  }
  EXPECT_NE(GetFileAttributesA(from.c_str()), INVALID_FILE_ATTRIBUTES) << "the file came back";
  DeleteFileA(from.c_str());
  DeleteFileA(to.c_str());

  // The ANSI functions stay whole.
  EXPECT_TRUE(MakeFile(from));
  EXPECT_TRUE(MoveFileA(from.c_str(), to.c_str()));
  DeleteFileA(to.c_str());
}

TEST(NinexPersonality, WideStringsFailOn9x) {
  const bool nine = ReportsWindows9x();
  // user32's own string 1 may not exist; any library with a string table will do: the system's
  // own comctl32 has strings, and the call fails on 9x before looking.
  HMODULE strings = LoadLibraryA("comctl32.dll");
  ASSERT_NE(strings, nullptr);
  wchar_t wide[64] = {L'?'};
  char narrow[64] = {'?'};
  int found_id = 0;
  for (int id = 1; id < 0x2000 && !found_id; ++id)
    if (LoadStringA(strings, id, narrow, sizeof narrow) > 0) found_id = id;
  ASSERT_NE(found_id, 0) << "no string in comctl32";
  SetLastError(0);
  const int wide_length = LoadStringW(strings, found_id, wide, 64);
  EXPECT_EQ(wide_length > 0, !nine) << found_id;
  if (nine) {
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CALL_NOT_IMPLEMENTED));
  }
  FreeLibrary(strings);
}

}  // namespace
