// The store's exception classes. Each carries its message only; the messages are fixed texts,
// formatted with the store's file name where they hold "%s" (see QDBFormat).
//
//   EQDBError
//   ├─ EQDBListError, EQDBFileError, EQDBInvalidPW, EQDBNoCompress, EQDBBadKey
//   ├─ EQDBIndexError
//   │   └─ EQDBOutOfBounds, EQDBNoData, EQDBReadOnly, EQDBNoFile
//   └─ EQDBItemError
//       └─ EQDBConvertError, EQDBFieldError, EQDBKeyError
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#define QDB_EXCEPTION(name, base) \
  class name : public base {      \
   public:                        \
    using base::base;             \
  };

class EQDBError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
QDB_EXCEPTION(EQDBListError, EQDBError)
QDB_EXCEPTION(EQDBFileError, EQDBError)
QDB_EXCEPTION(EQDBIndexError, EQDBError)
QDB_EXCEPTION(EQDBInvalidPW, EQDBError)
QDB_EXCEPTION(EQDBNoCompress, EQDBError)
QDB_EXCEPTION(EQDBBadKey, EQDBError)
QDB_EXCEPTION(EQDBOutOfBounds, EQDBIndexError)
QDB_EXCEPTION(EQDBNoData, EQDBIndexError)
QDB_EXCEPTION(EQDBReadOnly, EQDBIndexError)
QDB_EXCEPTION(EQDBNoFile, EQDBIndexError)
QDB_EXCEPTION(EQDBItemError, EQDBError)
QDB_EXCEPTION(EQDBConvertError, EQDBItemError)
QDB_EXCEPTION(EQDBFieldError, EQDBItemError)
QDB_EXCEPTION(EQDBKeyError, EQDBItemError)

#undef QDB_EXCEPTION

namespace qdb {

// The fixed messages.
inline constexpr char kMsgNotValid[] = "The file %s is not a valid QDB file";
inline constexpr char kMsgInvalidPassword[] = "The password you have provided is invalid";
inline constexpr char kMsgNoMemoryIndex[] = "Not enough memory to extend the index to %s";
inline constexpr char kMsgNoMemory[] = "Insufficient memory to compress or expand";
inline constexpr char kMsgNoTempFile[] = "Could not create a necessary temporary file";
inline constexpr char kMsgOutOfBounds[] = "The list index is out of bounds";
inline constexpr char kMsgDuplicate[] = "Duplicate keys are not allowed";
inline constexpr char kMsgNoFile[] = "Illegal operation - no file assigned";
inline constexpr char kMsgEmpty[] = "File %s is empty";
inline constexpr char kMsgReadOnly[] = "%s is marked as read-only";
inline constexpr char kMsgBadKey[] = "The key '%s' does not exist";
inline constexpr char kMsgCannotExtend[] = "Unable to extend the file %s";
inline constexpr char kMsgFieldProblem[] = "problem with fields";
inline constexpr char kMsgFieldIndex[] = "index doesn't correspond to a field";
inline constexpr char kMsgConvert[] = "%s is not a valid value";
inline constexpr char kMsgNoOnKey[] = "Cannot store data unless an OnKey handler is assigned";
inline constexpr char kMsgStreamRead[] = "Stream read error";

// message with its first "%s" replaced by arg.
std::string QDBFormat(const char* message, const std::string& arg);
// The message of a failure kind of the file layer (see platform/files.h); system_code is shown
// for a failure of no known kind.
std::string FileFailureMessage(int kind, const std::string& file_name, const std::string& caller,
                               uint32_t system_code = 0);

}  // namespace qdb
