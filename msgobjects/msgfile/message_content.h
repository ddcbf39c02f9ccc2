// The message schema over a tree of values: header fields, body, footer links, the time stamp of
// the file name, the expiration day and the rules that order and age messages.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "storage_tree.h"

namespace zlmsg {

enum Priority : int { PRIORITY_LOW = 0, PRIORITY_NORMAL = 1, PRIORITY_HIGH = 2 };
inline constexpr uint32_t ALERT_DUE = 0x2;
inline constexpr uint32_t DELETE_DUE = 0x4;

// Julian Day Number of a Gregorian date; 0 for an invalid date. Years up to 99 are 1900 + year.
uint32_t DayNumber(int day, int month, int year);

// Date fields read with the 17-digit layout "%4hu%2hu%2hu%2hu%2hu%2hu%3hu"; fields after the
// first that cannot be read stay 0.
struct Stamp {
  uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, milliseconds = 0;
};
Stamp ParseStamp(const std::string& text);
// The stamp of a message file's base name (no directory, no extension).
Stamp StampOfFileName(const std::string& path);
// Extension of a path including its dot ("" when none), as it stands.
std::string ExtensionOf(const std::string& path);

enum class MessageKind { kOther, kTips, kSupport, kUpgrade, kUpdate };
MessageKind KindOfPath(const std::string& path);
const char* KindName(MessageKind kind);

int32_t ParseDecimal(const std::string& text);  // leading number, 0 when none, clamped to 32 bits
int PriorityOfCode(const std::string& code);

// Links are placed by SEQUENCE; sequences beyond this place the link at this slot, so a file
// cannot make the array as large as it likes.
inline constexpr int32_t kMaxLinkSequence = 1000;

struct MsgLink {
  std::string url;
  std::string title;
};

// Where the schema's values come from: a tree here, the registry store inside the library.
class ValueSource {
 public:
  virtual ~ValueSource() = default;
  virtual std::string GetString(const std::string& name) = 0;  // missing: empty
  virtual bool Exists(const std::string& name) = 0;
  // A field of content item n, "CONTLIST.CONTENT.<n>.<field>". By default through the dotted
  // name; a source that can find the items once looks each one up directly.
  virtual std::string GetItemString(long n, const char* field);
  virtual bool ItemExists(long n, const char* field);
};

class TreeSource : public ValueSource {
 public:
  explicit TreeSource(const TreeKey& root) : root_(root) {}
  std::string GetString(const std::string& name) override;
  bool Exists(const std::string& name) override;
  // The items are indexed by number on first use: a file of many items loads in linear time.
  std::string GetItemString(long n, const char* field) override;
  bool ItemExists(long n, const char* field) override;

 private:
  const TreeKey* Item(long n);

  const TreeKey& root_;
  bool indexed_ = false;
  std::unordered_map<std::string, const TreeKey*> items_;  // by name, ASCII case folded
};

struct MessageContent {
  int32_t id = 0;
  std::string subject;
  int priority = PRIORITY_NORMAL;
  int32_t alert_before = 0;
  int32_t delete_after = 0;
  uint32_t expiration = 0;  // DayNumber; 0 means never
  std::string body;
  std::vector<std::unique_ptr<MsgLink>> links;  // by SEQUENCE; slots may be null

  size_t LinkCount() const;  // non-null slots
};

// Reads the schema's values; the caller decides that an empty subject means no message.
void ReadMessageContent(ValueSource& source, MessageContent& out);

// Places a link at slot `sequence` as the message's link array rule does.
void InsertLink(std::vector<std::unique_ptr<MsgLink>>& links, int32_t sequence,
                std::unique_ptr<MsgLink> link);

// ALERT_DUE and DELETE_DUE for a day (unsigned 32-bit comparisons); 0 when expiration is 0.
uint32_t AlertFlags(uint32_t expiration, int32_t alert_before, int32_t delete_after, uint32_t today);

// Sort order of two messages by list column: negative when `mine` sorts first.
int CompareSubjects(const std::string& mine, const std::string& other,
                    int (*icmp)(const char*, const char*));
int ComparePriorities(int mine, int other);           // higher priority first
int CompareStamps(const Stamp& mine, const Stamp& other);  // newer first

}  // namespace zlmsg
