/*
 * Builds the text of store errors: FileFailureMessage picks a message by failure kind and lets
 * QDBFormat put in the file name or code.
 */
#include "store/qdb_errors.h"

#include <string_view>

#include "platform/files.h"

namespace qdb {

std::string QDBFormat(const char* message, const std::string& arg) {
  const std::string_view m(message);
  const size_t at = m.find("%s");
  // A message without a placeholder drops arg.
  if (at == std::string_view::npos) return std::string(m);
  // Built in one allocation: these messages are made on every error.
  std::string s;
  s.reserve(m.size() - 2 + arg.size());
  // Only the first %s is replaced and arg is not searched, so a file name containing %s stays as
  // it is.
  s.append(m, 0, at).append(arg).append(m, at + 2);
  return s;
}

std::string FileFailureMessage(int kind, const std::string& file_name, const std::string& caller,
                               uint32_t system_code) {
  switch (kind) {
    case platform::kFailDiskFull:
      return "The drive is full";
    case platform::kFailInUse:
      return QDBFormat("The file %s seems to be in use by another program", file_name);
    case platform::kFailNoHandles:
      return "No more file handles are available";
    case platform::kFailNotReady:
      return "The drive you are trying to access is not ready";
    case platform::kFailNotFound:
      return QDBFormat("Could not find the file %s", file_name);
    // For -1 the caller's own text is returned as it stands.
    case -1:
      return caller;
    case platform::kFailOther:
      return QDBFormat("Unidentified problem -  %s", std::to_string(system_code));
    default:
      return QDBFormat("Unidentified problem -  %s", std::to_string(kind));
  }
}

}  // namespace qdb
