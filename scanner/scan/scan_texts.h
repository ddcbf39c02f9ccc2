// The texts a scan shows, each in its exact format.
//
//   ShortenPath(s, limit)          "C:\...\rest": drive part (at most 5 characters up to the first
//                                  separator), then leading folders dropped while the text is
//                                  longer than limit and still has a separator
//   FileLineText(path)             the file line: unchanged up to 50 characters, else
//                                  ShortenPath(path, 46)
//   TwoDigits(n)                   7 -> "07"
//   TickElapsedText(secs)          "%2d minute(s) and %s second(s)"        (timer tick)
//   TimeLeftText(remaining, rate)  "%2d minute(s) and %s second(s) @ %2.1f files/sec"
//   ItemElapsedText(secs)          "%2d minutes and %2d seconds"            (item scans)
//   DriveScanStatusText(done, secs, ratesum)   final status of a drive scan
//   ItemScanStatusText(done, secs)             final status of a dropped-file or command-line scan
//
// Paths use the system's separator.
#pragma once

#include <cstdint>
#include <string>

namespace tarnex {

std::string ShortenPath(const std::string& s, int limit);
std::string FileLineText(const std::string& path);
std::string TwoDigits(int32_t n);
std::string TickElapsedText(int32_t elapsedsecs);
std::string TimeLeftText(int32_t remaining, double rate);
std::string ItemElapsedText(int32_t elapsedsecs);
std::string DriveScanStatusText(int32_t filesdone, int32_t elapsedsecs, int32_t ratesum);
std::string ItemScanStatusText(int32_t filesdone, int32_t elapsedsecs);

}  // namespace tarnex
