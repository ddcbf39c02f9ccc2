// The seven classes the library serves, in registration order: six filters, then the message.
#pragma once

#include <windows.h>

#include <string>

namespace zlmsg {

enum class RuleKind { kWhatsNew, kUnread, kTips, kSupport, kUpgrade, kUpdate };

struct FilterClass {
  const GUID* clsid;
  const char* name;  // default value of the class key
  RuleKind rule;
  bool is_service;   // "IsService" = 1 under the filter key
};

extern const FilterClass kFilterClasses[6];
extern const char kMessageClassName[];

inline constexpr char kFilterKeyFormat[] =
    "Software\\Aldrith\\Shared Technology\\Mervane\\Message Filters\\%s";

// Registry form of a class identifier: braced, upper-case hexadecimal.
std::string GuidString(const GUID& id);

}  // namespace zlmsg
