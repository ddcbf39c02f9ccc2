#include "scan/scan_texts.h"

#include <cstdio>

#include "platform/dir_walk.h"

namespace tarnex {
namespace {

template <typename... Args>
std::string Format(const char* format, Args... args) {
  char text[256];
  const int n = std::snprintf(text, sizeof text, format, args...);
  if (n < 0) return std::string();
  return std::string(
      text, static_cast<size_t>(n) < sizeof text ? static_cast<size_t>(n) : sizeof text - 1);
}

}  // namespace

std::string ShortenPath(const std::string& s, int limit) {
  const char sep = platform::kPathSeparator;
  const size_t first = s.find(sep);
  std::string drive = first == std::string::npos ? std::string() : s.substr(0, first + 1);
  if (drive.size() > 5) drive.resize(5);
  std::string rest = s;
  for (size_t at; (at = rest.find(sep)) != std::string::npos &&
                  static_cast<long>(rest.size()) > static_cast<long>(limit);) {
    rest.erase(0, at + 1);
  }
  return drive + "..." + sep + rest;
}

std::string FileLineText(const std::string& path) {
  return path.size() < 51 ? path : ShortenPath(path, 46);
}

std::string TwoDigits(int32_t n) {
  return Format("%02d", static_cast<int>(n));
}

std::string TickElapsedText(int32_t elapsedsecs) {
  return Format("%2d minute(s) and %s second(s)", static_cast<int>(elapsedsecs / 60),
                TwoDigits(elapsedsecs % 60).c_str());
}

std::string TimeLeftText(int32_t remaining, double rate) {
  return Format("%2d minute(s) and %s second(s) @ %2.1f files/sec",
                static_cast<int>(remaining / 60), TwoDigits(remaining % 60).c_str(), rate);
}

std::string ItemElapsedText(int32_t elapsedsecs) {
  return Format("%2d minutes and %2d seconds", static_cast<int>(elapsedsecs / 60),
                static_cast<int>(elapsedsecs % 60));
}

std::string DriveScanStatusText(int32_t filesdone, int32_t elapsedsecs, int32_t ratesum) {
  const int minutes = static_cast<int>(elapsedsecs / 60);
  const int seconds = static_cast<int>(elapsedsecs % 60);
  if (elapsedsecs < 2) {
    return Format("%d files scanned in %dm:%ds @ %d files/s", static_cast<int>(filesdone), minutes,
                  seconds, static_cast<int>(filesdone));
  }
  return Format("%d files scanned in %dm:%ds @ %2.1f files/s", static_cast<int>(filesdone), minutes,
                seconds, static_cast<double>(ratesum) / elapsedsecs);
}

std::string ItemScanStatusText(int32_t filesdone, int32_t elapsedsecs) {
  const int32_t speed = elapsedsecs <= 0 ? filesdone : filesdone / elapsedsecs;
  return Format("%d files scanned in %dm:%ds @ %d files/s", static_cast<int>(filesdone),
                static_cast<int>(elapsedsecs / 60), static_cast<int>(elapsedsecs % 60),
                static_cast<int>(speed));
}

}  // namespace tarnex
