// auxlib.dll loaded as any caller would, through LoadLibrary: a table of line files, the writer,
// the field capacities and the four error codes.
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "auxlib.h"
#include "gtest/gtest.h"

namespace {

// Keeps the running program's path up to and including its last separator, so the DLL is found
// whatever the current directory is. "C:\t\x.exe" gives "C:\t\" plus name.
std::string BesideMe(const char* name) {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s = path;
  return s.substr(0, s.find_last_of("\\/") + 1) + name;
}

// Binary mode matters: text mode would turn CR LF into LF on Windows and hide which line ends the
// library really wrote.
std::string ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Binary here too, so the bytes of a test case reach the disk without an added CR.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

class Auxlib : public ::testing::Test {
 protected:
  // Loads the DLL once for the whole suite and keeps the addresses in static members, which all
  // tests share.
  static void SetUpTestSuite() {
    dll_ = LoadLibraryA(BesideMe("auxlib.dll").c_str());
    ASSERT_NE(dll_, nullptr) << GetLastError();
// Takes each pointer's type from the declaration in auxlib.h, so the tests follow a changed
// signature without a second list of types. AUX_BIND(AuxCreate) fills AuxCreate_ from the export
// named "AuxCreate".
#define AUX_BIND(name) \
  name##_ = reinterpret_cast<decltype(&::name)>(reinterpret_cast<void*>(GetProcAddress(dll_, #name)))
    AUX_BIND(AuxCreate);
    AUX_BIND(AuxDestroy);
    AUX_BIND(AuxSetField);
    AUX_BIND(AuxGetField);
    AUX_BIND(AuxReadFile);
    AUX_BIND(AuxWriteFile);
    AUX_BIND(AuxLineCount);
    AUX_BIND(AuxGetLine);
    AUX_BIND(AuxAddLine);
#undef AUX_BIND
  }
  static void TearDownTestSuite() { FreeLibrary(dll_); }

  void SetUp() override {
    // GetProcAddress returns null for a missing export; stopping here avoids a call through a null
    // pointer later.
    ASSERT_TRUE(AuxCreate_ && AuxDestroy_ && AuxSetField_ && AuxGetField_ && AuxReadFile_ &&
                AuxWriteFile_ && AuxLineCount_ && AuxGetLine_ && AuxAddLine_);
    char tmp[MAX_PATH] = "";
    GetTempPathA(MAX_PATH, tmp);
    // The process id keeps test runs at the same time apart, and the blanks in the name put blanks
    // into every path the library gets.
    dir_ = std::string(tmp) + "auxlib test " + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(dir_.c_str(), nullptr);
    file_ = AuxCreate_();
    ASSERT_NE(file_, nullptr);
  }
  void TearDown() override {
    AuxDestroy_(file_);
    WIN32_FIND_DATAA fd;
    // The sweep goes one level deep, so a test may create files and empty folders here, but
    // nothing inside such a folder.
    HANDLE h = FindFirstFileA((dir_ + "\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        std::string p = dir_ + "\\" + fd.cFileName;
        // DeleteFileA refuses a read-only file, so the attributes are reset first.
        SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
          RemoveDirectoryA(p.c_str());
        else
          DeleteFileA(p.c_str());
      } while (FindNextFileA(h, &fd));
      // An open search handle can keep the folder in use, so it is closed before the folder is
      // removed.
      FindClose(h);
    }
    RemoveDirectoryA(dir_.c_str());
  }

  std::string Path(const std::string& name) const { return dir_ + "\\" + name; }

  std::vector<std::string> Lines() {
    std::vector<std::string> out;
    for (unsigned long i = 0; i < AuxLineCount_(file_); ++i) {
      // 4096 bytes are ample for the longest line the library keeps, 2047 characters and the NUL.
      std::string buf(4096, '\0');
      EXPECT_EQ(AuxGetLine_(file_, i, buf.data(), 4096), 0u);
      // Going through c_str() ends the text at its NUL; pushing buf itself would compare all 4096
      // bytes.
      out.push_back(buf.c_str());
    }
    return out;
  }

  // Reads name through the library, collecting what the per-line operation is handed.
  unsigned long Read(const std::string& name, std::vector<std::string>* handed) {
    // Field 0 keeps this path after the call, so a test that writes afterwards must set its own
    // output name first.
    EXPECT_EQ(AuxSetField_(file_, 0, Path(name).c_str()), 0u);
    // The lambda captures nothing, which lets it convert to the plain function pointer
    // AuxLineProc; the vector travels through the context pointer instead.
    return AuxReadFile_(
        file_,
        [](void* ctx, const char* line) {
          static_cast<std::vector<std::string>*>(ctx)->push_back(line);
        },
        handed);
  }

  static HMODULE dll_;
  static decltype(&::AuxCreate) AuxCreate_;
  static decltype(&::AuxDestroy) AuxDestroy_;
  static decltype(&::AuxSetField) AuxSetField_;
  static decltype(&::AuxGetField) AuxGetField_;
  static decltype(&::AuxReadFile) AuxReadFile_;
  static decltype(&::AuxWriteFile) AuxWriteFile_;
  static decltype(&::AuxLineCount) AuxLineCount_;
  static decltype(&::AuxGetLine) AuxGetLine_;
  static decltype(&::AuxAddLine) AuxAddLine_;
  std::string dir_;
  // Unlike the function pointers, the object is created anew for each test.
  AuxLineFile* file_ = nullptr;
};

// Static storage starts out zeroed, so these stay null until SetUpTestSuite binds them.
HMODULE Auxlib::dll_;
decltype(&::AuxCreate) Auxlib::AuxCreate_;
decltype(&::AuxDestroy) Auxlib::AuxDestroy_;
decltype(&::AuxSetField) Auxlib::AuxSetField_;
decltype(&::AuxGetField) Auxlib::AuxGetField_;
decltype(&::AuxReadFile) Auxlib::AuxReadFile_;
decltype(&::AuxWriteFile) Auxlib::AuxWriteFile_;
decltype(&::AuxLineCount) Auxlib::AuxLineCount_;
decltype(&::AuxGetLine) Auxlib::AuxGetLine_;
decltype(&::AuxAddLine) Auxlib::AuxAddLine_;

// The longest line accepted and the shortest one refused.
const std::string k2047(2047, 'a');
const std::string k2048(2048, 'b');

}  // namespace

TEST_F(Auxlib, ReadsLineFiles) {
  using V = std::vector<std::string>;
  // For a refused file the expected lines stay empty and are not compared.
  struct Case {
    const char* what;
    std::string bytes;
    unsigned long code;
    V lines;
  } cases[] = {
      {"empty file", "", 0, {}},
      {"CR LF endings", "one\r\ntwo\r\n", 0, {"one", "two"}},
      {"LF endings", "one\ntwo\n", 0, {"one", "two"}},
      {"last line without a break", "one\r\ntwo", 0, {"one", "two"}},
      {"mixed endings", "a\r\nb\nc", 0, {"a", "b", "c"}},
      {"empty lines kept", "\r\n\n", 0, {"", ""}},
      {"trimmed both ends", "  \t lead and trail \t  \r\n", 0, {"lead and trail"}},
      {"blank line trims to nothing", "   \t\r\nx\n", 0, {"", "x"}},
      {"2047 characters", k2047 + "\r\n", 0, {k2047}},
      {"2047 characters, no break", k2047, 0, {k2047}},
      {"2040 characters and trailing blanks", std::string(2040, 'c') + "       \n", 0,
       {std::string(2040, 'c')}},
      {"2048 characters", k2048 + "\r\n", 13, {}},
      {"2047 characters and a trailing blank", k2047 + " \n", 13, {}},
      {"a long line after good ones", "ok\r\nfine\r\n" + k2048, 13, {}},
      {"a NUL inside a line", std::string("a\0b\n", 4), 13, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A line from before: a failed read must leave the list as it was.
    AuxDestroy_(file_);
    // A fresh object per case keeps lines from an earlier case out of the comparison.
    file_ = AuxCreate_();
    ASSERT_EQ(AuxAddLine_(file_, "before"), 0u);
    WriteBytes(Path("in.txt"), c.bytes);
    V handed;
    EXPECT_EQ(Read("in.txt", &handed), c.code);
    if (c.code == 0) {
      // The expected lines never include "before", so this also proves that a read replaces the
      // list instead of adding to it.
      EXPECT_EQ(Lines(), c.lines);
      EXPECT_EQ(handed, c.lines) << "the per-line operation saw other lines";
    } else {
      EXPECT_EQ(Lines(), V{"before"});
      EXPECT_TRUE(handed.empty()) << "the per-line operation ran for a file that was refused";
    }
  }
}

TEST_F(Auxlib, WritesOneLinePerLineAndReadsItBack) {
  // Covers leading blanks, a trailing blank, an empty line and a line of the maximum length in one
  // file, all with bare LF so that the CR LF in the output must come from the writer.
  WriteBytes(Path("in.txt"), "  first \nsecond\n\n" + k2047 + "\n");
  std::vector<std::string> handed;
  ASSERT_EQ(Read("in.txt", &handed), 0u);
  ASSERT_EQ(AuxAddLine_(file_, "added"), 0u);
  // Read left field 0 naming in.txt; without this the write would replace the input.
  ASSERT_EQ(AuxSetField_(file_, 0, Path("out.txt").c_str()), 0u);
  ASSERT_EQ(AuxWriteFile_(file_), 0u);
  EXPECT_EQ(ReadBytes(Path("out.txt")), "first\r\nsecond\r\n\r\n" + k2047 + "\r\nadded\r\n");

  // Written over a longer file: replaced, not overlaid.
  AuxLineFile* small = AuxCreate_();
  ASSERT_EQ(AuxSetField_(small, 0, Path("out.txt").c_str()), 0u);
  ASSERT_EQ(AuxAddLine_(small, "only"), 0u);
  EXPECT_EQ(AuxWriteFile_(small), 0u);
  // Six bytes replace more than 2000, so any remainder of the old file would show up here.
  EXPECT_EQ(ReadBytes(Path("out.txt")), "only\r\n");
  // An empty list writes an empty file.
  AuxLineFile* none = AuxCreate_();
  ASSERT_EQ(AuxSetField_(none, 0, Path("out.txt").c_str()), 0u);
  EXPECT_EQ(AuxWriteFile_(none), 0u);
  EXPECT_EQ(ReadBytes(Path("out.txt")), "");
  AuxDestroy_(small);
  AuxDestroy_(none);
}

TEST_F(Auxlib, FieldCapacitiesAreKeptWithoutCutting) {
  // Repeated as plain numbers instead of taken from line_file.h, so a changed capacity in the
  // library makes this test fail.
  const size_t capacity[5] = {260, 48, 48, 48, 48};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE("field " + std::to_string(i));
    // Each field gets its own letter, 'k' to 'o', so a mix-up between fields would be noticed. For
    // field 1, 47 letters fit and 48 are one too many.
    std::string fits(capacity[i] - 1, char('k' + i)), over(capacity[i], 'x');
    EXPECT_EQ(AuxSetField_(file_, i, fits.c_str()), 0u);
    EXPECT_EQ(AuxSetField_(file_, i, over.c_str()), 13u);
    std::string buf(capacity[i], '#');
    // The buffer is exactly as large as the field, which leaves room for the text and its NUL and
    // nothing more.
    EXPECT_EQ(AuxGetField_(file_, i, buf.data(), DWORD(buf.size())), 0u);
    EXPECT_EQ(std::string(buf.c_str()), fits) << "a refused text changed the field";
    // A caller's buffer one byte short gets an empty text and 13, never a cut one.
    std::string small(capacity[i] - 1, '#');
    EXPECT_EQ(AuxGetField_(file_, i, small.data(), DWORD(small.size())), 13u);
    EXPECT_EQ(small[0], '\0');
    EXPECT_EQ(small[1], '#') << "written past the text's end";
  }
  // An empty text is valid and clears the field, which still holds 47 letters from the loop.
  EXPECT_EQ(AuxSetField_(file_, 1, ""), 0u);
  // The buffer starts filled, so an empty result can only come from the call.
  char buf[48] = "sentinel";
  EXPECT_EQ(AuxGetField_(file_, 1, buf, sizeof buf), 0u);
  EXPECT_STREQ(buf, "");
}

TEST_F(Auxlib, ErrorCodes) {
  // 2: the file or its folder does not exist.
  std::vector<std::string> handed;
  EXPECT_EQ(Read("missing.txt", &handed), 2u);
  // Windows reports a missing folder with a different error than a missing file; FromSystem maps
  // both to 2.
  EXPECT_EQ(Read("no folder\\missing.txt", &handed), 2u);
  ASSERT_EQ(AuxSetField_(file_, 0, Path("no folder\\out.txt").c_str()), 0u);
  EXPECT_EQ(AuxWriteFile_(file_), 2u);

  // 5: the file exists but cannot be used: a folder, a file held open by another handle.
  CreateDirectoryA(Path("a folder").c_str(), nullptr);
  // CreateFileA opens a folder only with a special flag that the library does not pass, so it
  // fails with access denied.
  EXPECT_EQ(Read("a folder", &handed), 5u);
  ASSERT_EQ(AuxSetField_(file_, 0, Path("a folder").c_str()), 0u);
  EXPECT_EQ(AuxWriteFile_(file_), 5u);
  WriteBytes(Path("held.txt"), "x\n");
  // Share mode 0 shuts out every other open, so the library meets a sharing violation both when
  // reading and when writing.
  HANDLE held = CreateFileA(Path("held.txt").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Read("held.txt", &handed), 5u);
  ASSERT_EQ(AuxSetField_(file_, 0, Path("held.txt").c_str()), 0u);
  EXPECT_EQ(AuxWriteFile_(file_), 5u);
  // Must come before TearDown, which could not delete the file while this handle is open.
  CloseHandle(held);
  // One vector served all the failed reads above, so a single check shows that none of them
  // reached the callback.
  EXPECT_TRUE(handed.empty());

  // 12: no object, null pointers, indexes out of range.
  char buf[64] = "";
  EXPECT_EQ(AuxSetField_(nullptr, 0, "x"), 12u);
  EXPECT_EQ(AuxGetField_(nullptr, 0, buf, sizeof buf), 12u);
  EXPECT_EQ(AuxReadFile_(nullptr, nullptr, nullptr), 12u);
  EXPECT_EQ(AuxWriteFile_(nullptr), 12u);
  EXPECT_EQ(AuxAddLine_(nullptr, "x"), 12u);
  EXPECT_EQ(AuxGetLine_(nullptr, 0, buf, sizeof buf), 12u);
  // This export returns a count and not a code, so a null object gives 0 where the others give 12.
  EXPECT_EQ(AuxLineCount_(nullptr), 0u);
  // 5 is the first index past the last field, and -1 covers the lower bound.
  for (int bad : {-1, 5, 100}) {
    EXPECT_EQ(AuxSetField_(file_, bad, "x"), 12u) << bad;
    EXPECT_EQ(AuxGetField_(file_, bad, buf, sizeof buf), 12u) << bad;
  }
  EXPECT_EQ(AuxSetField_(file_, 1, nullptr), 12u);
  // The stated size of 10 would hold the empty field, so only the null pointer can cause the
  // refusal.
  EXPECT_EQ(AuxGetField_(file_, 1, nullptr, 10), 12u);
  EXPECT_EQ(AuxAddLine_(file_, nullptr), 12u);
  ASSERT_EQ(AuxAddLine_(file_, "one"), 0u);
  // With one line in the list, index 1 is the first one out of range.
  EXPECT_EQ(AuxGetLine_(file_, 1, buf, sizeof buf), 12u);
  EXPECT_EQ(AuxGetLine_(file_, 0, nullptr, 10), 12u);

  // 13: texts that do not fit where they go, or a line that would become two.
  EXPECT_EQ(AuxAddLine_(file_, k2047.c_str()), 0u);
  EXPECT_EQ(AuxAddLine_(file_, k2048.c_str()), 13u);
  EXPECT_EQ(AuxAddLine_(file_, "two\r\nlines"), 13u);
  EXPECT_EQ(AuxAddLine_(file_, "two\nlines"), 13u);
  // Only "one" and the line of 2047 characters are in the list; the three refused texts left
  // nothing behind.
  EXPECT_EQ(AuxLineCount_(file_), 2u);
  char three[3] = "##";
  EXPECT_EQ(AuxGetLine_(file_, 0, three, 3), 13u);  // "one" needs 4 bytes
  char four[4];
  // Three letters and the NUL fill the buffer exactly, the smallest size that succeeds.
  EXPECT_EQ(AuxGetLine_(file_, 0, four, 4), 0u);
  EXPECT_STREQ(four, "one");
  AuxDestroy_(nullptr);  // ignored
}
