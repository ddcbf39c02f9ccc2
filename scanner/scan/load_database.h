// Loading the trojan definitions from the definition store into TEngineState.
//
//   TEngineState state;  state.localpath = ...; state.sysdir = ...; state.windir = ...;
//   std::string why;
//   if (!LoadDatabase(state, &observer, &why)) show "Unable to load the trojan database!" + why
//
// The store (state.DatabasePath(), protected by state.dbpassword) holds a header item first
// ("version", "created", "modified") and then one item per trojan ("created", "modified", "name",
// "description", "fingerprints", "cleaners", "exceptions"), all read as text. Multi-line fields
// are cut at CR LF, cleaner lines at ",", empty pieces dropped, nothing trimmed. A cleaner line is
// "ID,primary[,secondary]"; its arguments get ExpandDirTokens with state.sysdir / state.windir.
// Exception lines are appended to state.exceptlist.
//
// Any failure (not a store file, wrong password, empty store, missing field, a cleaner line
// without an argument) ends the load at once: false, *error names the cause, the session log gets
// a line, and what was read so far stays in memory. Trojans, fingerprints or cleaners beyond the
// tables' 501 slots are dropped with a session-log line; the load still succeeds.
// On success the database line is in state.databaseinfo and shown through the observer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scan/engine_state.h"

namespace tarnex {

bool LoadDatabase(TEngineState& state, TDefsObserver* observer, std::string* error);

// The same load from an image of the definition file held in memory (fuzzing, tests): the same
// results, messages and log lines as LoadDatabase on a file of those bytes at
// state.DatabasePath(), with no file read. The store reads the image's own bytes (a caller that
// has no more use for them moves them in).
bool LoadDatabaseImage(TEngineState& state, std::string image, TDefsObserver* observer,
                       std::string* error);

// "Database v%s, dated %s, %d trojan definitions." of a loaded database.
std::string DatabaseLine(const ttrojans& trojans);

// The text cut at every `separator`, empty pieces dropped, nothing trimmed.
std::vector<std::string> SplitPieces(const std::string& text, const std::string& separator);

// The clean ID of a cleaner line's first part: a decimal integer (0 when it is not one), kept to
// its low byte as the table stores it.
uint8_t ParseCleanId(const std::string& text);

}  // namespace tarnex
