// Helpers shared by the store's tests: a scratch folder per test, whole-file reads and writes.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "store/qdb.h"

namespace qdbtest {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s.push_back(static_cast<char>(v));
  return s;
}

// The system's temporary folder as every store of the test process sees it (the stores take
// theirs from the environment unless told otherwise).
inline void SetSystemTempFolder(const std::string& dir) {
#ifdef _WIN32
  _putenv_s("TMP", dir.c_str());
  _putenv_s("TEMP", dir.c_str());
#else
  if (dir.empty()) {
    unsetenv("TMPDIR");
  } else {
    setenv("TMPDIR", dir.c_str(), 1);
  }
#endif
}

// A fresh folder for the test's files, whose "tmp" is the system's temporary folder while the
// test runs: the stores' work files land there.
class ScratchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
#ifdef _WIN32
    const char* var = "TMP";
#else
    const char* var = "TMPDIR";
#endif
    const char* old = std::getenv(var);
    old_temp_ = old ? old : "";
    dir_ = std::filesystem::temp_directory_path() /
           (std::string("qdbtest_") + info->test_suite_name() + "_" + info->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "tmp");
    SetSystemTempFolder((dir_ / "tmp").string());
  }
  void TearDown() override {
    SetSystemTempFolder(old_temp_);
    std::error_code ec;
    std::filesystem::permissions(dir_ / "ro.qdb", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  int WorkFileCount() const {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_ / "tmp")) {
      (void)e;
      ++n;
    }
    return n;
  }

  std::filesystem::path dir_;
  std::string old_temp_;
};

}  // namespace qdbtest
