// The trojan definitions and the clean list as the scanner holds them in memory.
//
//   ttrojans      the database: header texts, up to 501 ttrojanrec, counts
//   ttrojanrec    one trojan: texts, fingerprints, cleaners (tcleanrec), counts, found flag
//   tcleanlist    the finds of the current scan: up to 501 tcleanlistrec
//   tcleanlistrec one trojan found: name, remote flag, concrete clean actions (tcleanrec)
//   tcleanrec     one clean action: ID 1..6, registry root, arguments
//
// Every table has room for exactly kTableSize (501) elements, indexed 0..500, and a separate count
// of the elements in use. Slots past the count read as empty. A TFixedTable only materialises the
// slots that were touched, so an empty table costs nothing: the whole set of tables at full
// capacity would otherwise be tens of megabytes of empty strings. Writers check the count against
// kTableSize before writing; an index outside 0..500 is a programming error and aborts rather than
// writing past the table.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace tarnex {

constexpr int kTableSize = 501;

template <typename T, int N = kTableSize>
class TFixedTable {
 public:
  static constexpr int kCapacity = N;

  // Writable slot i (0 <= i < N); slots up to i come into being empty.
  T& operator[](int i) {
    Check(i);
    if (static_cast<size_t>(i) >= slots_.size()) slots_.resize(static_cast<size_t>(i) + 1);
    return slots_[static_cast<size_t>(i)];
  }
  // Slot i for reading; a slot never written reads as an empty element.
  const T& operator[](int i) const {
    Check(i);
    if (static_cast<size_t>(i) >= slots_.size()) return Empty();
    return slots_[static_cast<size_t>(i)];
  }
  // Room for the first n slots (at most N) in one allocation, for a writer that knows how many it
  // will fill: slot by slot, the table would be moved to a larger block again and again.
  void reserve(int n) { slots_.reserve(static_cast<size_t>(n < 0 ? 0 : n < N ? n : N)); }
  // Back to all slots empty, releasing their memory.
  void clear() { std::vector<T>().swap(slots_); }

 private:
  static void Check(int i) {
    if (i < 0 || i >= N) std::abort();
  }
  static const T& Empty() {
    static const T empty{};
    return empty;
  }
  std::vector<T> slots_;
};

// Registry roots, as the 32-bit handle values of the Win32 API.
constexpr uint32_t kHkeyClassesRoot = platform::kRegClassesRoot;
constexpr uint32_t kHkeyCurrentUser = platform::kRegCurrentUser;
constexpr uint32_t kHkeyLocalMachine = platform::kRegLocalMachine;
constexpr uint32_t kHkeyCurrentConfig = platform::kRegCurrentConfig;

// Clean IDs of tcleanrec::cleanid.
enum TCleanId : uint8_t {
  kCleanFile = 1,            // remove the found file
  kCleanRegistryValues = 2,  // remove values naming the found file under a key
  kCleanRegistryKey = 3,     // remove a key
  kCleanNone = 4,            // no action
  kCleanRename = 5,          // rename a file
  kCleanRegistryAdd = 6,     // write a key's default value
};

struct tcleanrec {
  uint8_t cleanid = 0;    // 1..6; 0 in a free slot
  uint32_t rootkey = 0;   // clean list entries of IDs 2, 3, 6: one of kHkey...; else 0
  std::string rootname;   // "HKEY_LOCAL_MACHINE" ... or empty
  std::string primary;    // primary argument
  std::string secondary;  // secondary argument
};

struct ttrojanrec {
  std::string created;
  std::string modified;
  std::string name;                       // display name; key of the clean list records
  std::string description;                // "-" when there is none
  TFixedTable<std::string> fingerprints;  // 32 upper-case hex digits each, stored order
  TFixedTable<tcleanrec> cleaners;        // cleanid, primary, secondary only
  int32_t cleanercount = 0;
  int32_t fingerprintcount = 0;
  bool found = false;  // set at the first find; survives later scans
};

struct ttrojans {
  std::string version;  // header item texts
  std::string created;
  std::string modified;
  TFixedTable<ttrojanrec> trojan;
  int32_t count = 0;             // trojans loaded
  int32_t fingerprintcount = 0;  // fingerprints over all trojans

  void Clear() { *this = ttrojans(); }
};

struct tcleanlistrec {
  std::string name;     // the trojan's name
  bool remote = false;  // the first find lay on a network drive
  TFixedTable<tcleanrec> entries;
  int32_t count = 0;     // entries used
  bool cleaned = false;  // the clean engine has cleaned this record
};

struct tcleanlist {
  TFixedTable<tcleanlistrec> recs;
  int32_t count = 0;

  // All records empty and the count zero; done by every scan at its start.
  void Clear() { *this = tcleanlist(); }
};

}  // namespace tarnex
