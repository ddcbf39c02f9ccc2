// Decisions of the server frame that need no system call: whether to register over an existing
// server of another version, and which language resource library to load.
#pragma once

#include <functional>
#include <string>

namespace zlmsg {

// Compares dotted versions component by component as decimal numbers, for as many components as
// `mine` has (missing ones are 0). True when registering `mine` over `registered` may go ahead:
// equal or newer, or nothing registered.
bool MayRegisterOver(const std::string& mine, const std::string& registered);

// The resource library for a module directory (ending in a backslash) and the user's abbreviated
// language name ("DEU"): ZLRES + two letters + .DLL when it exists, else ZLRESEN.DLL; empty when
// the language name is empty.
std::string ResourceLibraryPath(const std::string& dir, const std::string& abbrev_lang,
                                const std::function<bool(const std::string&)>& exists);

}  // namespace zlmsg
