// Member names of archives: hostile input. Rules shared by every reader.
//
//   SafeMemberName(stored)    the name a member is written under in the temporary folder: its
//                             base name (after the last "/" or "\"), or "" when the member must
//                             be skipped: empty, ".", "..", a drive or stream (":"), a device
//                             name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or without an
//                             extension), a character Windows refuses in names, a trailing dot
//                             or space (Windows drops them, so the name would change), or more
//                             than 255 bytes
//   MatchesMask(name, mask)   "*" any run, "?" one character, case-insensitive, whole name
//   MemberSelected(name, masks)  the base name matches one of the masks
#pragma once

#include <string>
#include <vector>

namespace tarnex {
namespace archive {

std::string MemberBaseName(const std::string& stored);
std::string SafeMemberName(const std::string& stored);
bool MatchesMask(const std::string& name, const std::string& mask);
bool MemberSelected(const std::string& stored, const std::vector<std::string>& masks);

}  // namespace archive
}  // namespace tarnex
