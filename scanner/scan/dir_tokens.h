// Arguments of the cleaner lines: directory tokens and registry root prefixes.
//
//   ExpandDirTokens(text, sysdir, windir)   "%sysdir%" or else "%windir%" (first occurrence,
//                                           case-sensitive) removed and the directory put in front
//   SplitRootKey(text, &rootname, &rootkey) "HKLM\Path" -> "\Path", rootname/rootkey set; an
//                                           unknown prefix gives "" and leaves both untouched
#pragma once

#include <cstdint>
#include <string>

namespace tarnex {

inline constexpr char kSysdirToken[] = "%sysdir%";
inline constexpr char kWindirToken[] = "%windir%";

std::string ExpandDirTokens(const std::string& text, const std::string& sysdir,
                            const std::string& windir);

std::string SplitRootKey(const std::string& text, std::string* rootname, uint32_t* rootkey);

}  // namespace tarnex
