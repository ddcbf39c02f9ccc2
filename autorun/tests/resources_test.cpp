// The resources as they lie in the built cdstart.exe: the four pictures (size, 8 bits per pixel,
// colour table, RLE8), the icon, the accelerators, every string with its exact text, and the
// version block.
#include <windows.h>

#include <cstdint>
#include <string>

#include "gtest/gtest.h"

namespace {

constexpr WORD kLang = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);  // 1033

std::string BesideMe(const char* name) {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s = path;
  return s.substr(0, s.find_last_of("\\/") + 1) + name;
}

class CdstartResources : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryExA(BesideMe("cdstart.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module_, nullptr) << GetLastError();
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
  }
  // The resource's bytes in language 1033, empty when missing.
  std::string Resource(LPCSTR type, int id) {
    HRSRC r = FindResourceExA(module_, type, MAKEINTRESOURCEA(id), kLang);
    if (!r) return {};
    const char* p = static_cast<const char*>(LockResource(LoadResource(module_, r)));
    return p ? std::string(p, SizeofResource(module_, r)) : std::string();
  }
  // A string of the table as stored: block id / 16 + 1 holds 16 strings, each a 16-bit length
  // and that many UTF-16 units. Read here rather than through LoadStringW, which Windows 9x (and
  // the win98 prefixes' personality) does not implement.
  std::wstring Text(int id) {
    const std::string block = Resource(MAKEINTRESOURCEA(6) /* RT_STRING */, id / 16 + 1);
    size_t at = 0;
    for (int i = 0; i < 16 && at + 2 <= block.size(); ++i) {
      const size_t n = uint8_t(block[at]) | size_t(uint8_t(block[at + 1])) << 8;
      at += 2;
      if (at + 2 * n > block.size()) break;
      if (i == id % 16) {
        std::wstring text;
        for (size_t k = 0; k < n; ++k)
          text += wchar_t(uint8_t(block[at + 2 * k]) | uint8_t(block[at + 2 * k + 1]) << 8);
        return text;
      }
      at += 2 * n;
    }
    return std::wstring();
  }
  HMODULE module_ = nullptr;
};

}  // namespace

TEST_F(CdstartResources, BitmapsAreEightBitPalettisedAndRunLengthCompressed) {
  struct Case {
    int id;
    LONG width, height;
  } cases[] = {{107, 500, 350}, {121, 418, 23}, {122, 418, 23}, {123, 418, 23}};
  for (const Case& c : cases) {
    std::string bytes = Resource(MAKEINTRESOURCEA(2) /* RT_BITMAP */, c.id);
    ASSERT_GE(bytes.size(), sizeof(BITMAPINFOHEADER)) << "bitmap " << c.id;
    BITMAPINFOHEADER h;
    memcpy(&h, bytes.data(), sizeof h);
    EXPECT_EQ(h.biSize, 40u) << c.id;
    EXPECT_EQ(h.biWidth, c.width) << c.id;
    EXPECT_EQ(h.biHeight, c.height) << c.id;
    EXPECT_EQ(h.biBitCount, 8) << c.id;
    EXPECT_EQ(h.biCompression, DWORD(BI_RLE8)) << c.id;
    EXPECT_GT(h.biClrUsed, 0u) << c.id;
    EXPECT_LE(h.biClrUsed, 256u) << c.id;
    // Header, colour table and the compressed pixels fill the resource exactly, and the pixels
    // are smaller than the plain form would be.
    EXPECT_EQ(bytes.size(), 40 + 4 * h.biClrUsed + h.biSizeImage) << c.id;
    EXPECT_LT(h.biSizeImage, DWORD(((c.width + 3) & ~3) * c.height)) << c.id;
    // The run-length data ends with the end-of-bitmap mark.
    EXPECT_EQ(bytes.substr(bytes.size() - 2), std::string("\0\1", 2)) << c.id;

    // The system decodes it to the stated size.
    HBITMAP bmp = static_cast<HBITMAP>(
        LoadImageA(module_, MAKEINTRESOURCEA(c.id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    ASSERT_NE(bmp, nullptr) << c.id;
    BITMAP info{};
    GetObjectA(bmp, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, c.width);
    EXPECT_EQ(info.bmHeight, c.height);
    DeleteObject(bmp);
  }
  // The button text colours are in the background's table, so palette-relative text keeps them.
  std::string bg = Resource(MAKEINTRESOURCEA(2), 107);
  BITMAPINFOHEADER h;
  memcpy(&h, bg.data(), sizeof h);
  bool blue = false, white = false;
  for (DWORD i = 0; i < h.biClrUsed; ++i) {
    const auto* q = reinterpret_cast<const RGBQUAD*>(bg.data() + 40 + 4 * i);
    blue |= q->rgbRed == 30 && q->rgbGreen == 86 && q->rgbBlue == 159;
    white |= q->rgbRed == 255 && q->rgbGreen == 255 && q->rgbBlue == 255;
  }
  EXPECT_TRUE(blue);
  EXPECT_TRUE(white);
}

TEST_F(CdstartResources, IconAndAccelerators) {
  EXPECT_FALSE(Resource(MAKEINTRESOURCEA(14) /* RT_GROUP_ICON */, 101).empty());
  HICON icon = LoadIconA(module_, MAKEINTRESOURCEA(101));
  EXPECT_NE(icon, nullptr);

  ASSERT_FALSE(Resource(MAKEINTRESOURCEA(9) /* RT_ACCELERATOR */, 120).empty());
  HACCEL table = LoadAcceleratorsA(module_, MAKEINTRESOURCEA(120));
  ASSERT_NE(table, nullptr);
  ACCEL entries[8] = {};
  ASSERT_EQ(CopyAcceleratorTableA(table, entries, 8), 4);
  struct Want {
    WORD key, cmd;
  } want[] = {{'I', 102}, {'A', 103}, {'D', 104}, {'B', 106}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(entries[i].key, want[i].key) << i;
    EXPECT_EQ(entries[i].cmd, want[i].cmd) << i;
    EXPECT_EQ(entries[i].fVirt & 0x7F, FVIRTKEY | FALT | FNOINVERT) << i;
  }
  DestroyAcceleratorTable(table);
}

TEST_F(CdstartResources, StringTableTexts) {
  struct Case {
    int id;
    const wchar_t* text;
  } cases[] = {
      {1, L"Willkommen bei Fendral"},
      {4, L"CD &durchsuchen"},
      {5, L"&Beenden"},
      {6, L"Fehler:"},
      {8, L"Fehler bei der Installation von Fendral"},
      {9, L"Fehler bei der Installation von Virmex"},
      {14, L"Arial Bold"},
      {15, L"11"},
      {16, L"Fendral"},
      {17,
       L"Es wird empfohlen, da\u00DF Sie Virmex installieren, bevor Sie mit der Installation "
       L"von Fendral fortfahren.\n\nVirmex jetzt installieren?"},
      {18,
       L"Sie verf\u00FCgen nicht \u00FCber die entsprechenden Rechte, die f\u00FCr die "
       L"Installation von Fendral erforderlich sind. Melden Sie sich als Administrator an, "
       L"um die Installation vollst\u00E4ndig auszuf\u00FChren."},
      {19,
       L"Die zusammen mit Fendral ausgelieferte Version von Virmex unterst\u00FCtzt nicht "
       L"Windows NT."},
      {20, L"Fendral-Installation starten"},
      {21,
       L"Starten Sie Ihren Rechner nach der Installation von Virmex neu, und installieren Sie "
       L"Fendral, indem Sie auf Ihrem Desktop auf das Symbol \"Fendral-Installation "
       L"starten\" klicken."},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.id), c.text) << "string " << c.id;

  // Strings 2 and 3: product name, a blank and "installieren", with one & before the letter of
  // the button's accelerator.
  struct Button {
    int id;
    const wchar_t* plain;
    wchar_t letter;
  } buttons[] = {{2, L"Fendral installieren", L'I'}, {3, L"Virmex installieren", L'A'}};
  for (const Button& b : buttons) {
    std::wstring s = Text(b.id);
    size_t amp = s.find(L'&');
    ASSERT_NE(amp, std::wstring::npos) << b.id;
    EXPECT_EQ(s.find(L'&', amp + 1), std::wstring::npos) << "one marker only in " << b.id;
    ASSERT_LT(amp + 1, s.size());
    EXPECT_EQ(towupper(s[amp + 1]), b.letter) << b.id;
    EXPECT_EQ(std::wstring(s).erase(amp, 1), b.plain) << b.id;
  }

  for (int missing : {7, 10, 11, 12, 13, 22}) EXPECT_EQ(Text(missing), L"") << missing;
  // The table is stored in language 1033: blocks 1 (ids 0-15) and 2 (ids 16-31).
  EXPECT_FALSE(Resource(MAKEINTRESOURCEA(6) /* RT_STRING */, 1).empty());
  EXPECT_FALSE(Resource(MAKEINTRESOURCEA(6), 2).empty());
}

TEST_F(CdstartResources, VersionBlock) {
  ASSERT_FALSE(Resource(MAKEINTRESOURCEA(16) /* RT_VERSION */, 1).empty());
  std::string path = BesideMe("cdstart.exe");
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
  ASSERT_GT(size, 0u);
  std::string block(size, '\0');
  ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, block.data()));
  struct Lang {
    WORD lang, cp;
  }* langs = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&langs), &len));
  ASSERT_GE(len, sizeof(Lang));
  char prefix[64];
  snprintf(prefix, sizeof prefix, "\\StringFileInfo\\%04x%04x\\", langs[0].lang, langs[0].cp);
  struct Case {
    const char* name;
    const char* value;
  } cases[] = {{"FileDescription", "Fendral Autorun"},
               {"FileVersion", "1.0.138"},
               {"ProductVersion", "1.0"},
               {"ProductName", "Fendral"}};
  for (const Case& c : cases) {
    char* value = nullptr;
    UINT n = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), (std::string(prefix) + c.name).c_str(),
                               reinterpret_cast<void**>(&value), &n))
        << c.name;
    EXPECT_STREQ(value, c.value) << c.name;
  }
  VS_FIXEDFILEINFO* fixed = nullptr;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &len));
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x008A0000u);  // 1.0.138.0
}
