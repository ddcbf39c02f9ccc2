// Test helper: a fresh temporary folder, removed with everything in it at the end of the test.
// Paths use the system's separator, as the scanner's own paths do.
#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

#include "platform/local_clock.h"

namespace tarnex {

// "No such file" is 2 both as errno (ENOENT) and as a Windows error (ERROR_FILE_NOT_FOUND).
constexpr unsigned kFileNotFoundCode = 2;

#ifdef _WIN32
constexpr char kSep = '\\';
#else
constexpr char kSep = '/';
#endif

class TempDir {
 public:
  TempDir() {
    // Test processes run side by side and start within the same second: a random part per
    // process keeps their names apart, and a name taken (or removed) by another one meanwhile
    // just moves on to the next.
    static std::atomic<int> serial{0};
    static const unsigned salt = platform::SeedValue();
    namespace fs = std::filesystem;
    const auto base = fs::temp_directory_path();
    for (int i = 0;; ++i) {
      root_ = base / ("tarnex-scan-" + std::to_string(::time(nullptr)) + "-" +
                      std::to_string(salt) + "-" + std::to_string(serial++) + "-" +
                      std::to_string(i));
      std::error_code ec;
      if (fs::create_directory(root_, ec)) break;
      if (i == 1000) throw std::runtime_error("no temporary folder: " + ec.message());
    }
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(root_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string root() const { return root_.string(); }
  std::string Path(const std::string& rel) const { return (root_ / Native(rel)).string(); }

  // Writes a file (creating its folders); `rel` uses "/" between folders.
  std::string Write(const std::string& rel, const std::string& content) const {
    const auto p = root_ / Native(rel);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
  }
  std::string Mkdir(const std::string& rel) const {
    const auto p = root_ / Native(rel);
    std::filesystem::create_directories(p);
    return p.string();
  }
  std::string Read(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  static std::filesystem::path Native(std::string rel) {
    for (char& c : rel)
      if (c == '/') c = kSep;
    return std::filesystem::path(rel);
  }

  std::filesystem::path root_;
};

}  // namespace tarnex
