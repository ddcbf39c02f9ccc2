// The human-editable source of a definition file (".tdf"), as `tarnexdb` reads and writes it.
// The format is described in README.md beside this file.
//
//   TDefinitionsSource src;
//   std::vector<std::string> errors;
//   if (!ParseDefinitionsSource(text, &src, &errors)) ... errors: "line 12: ..." each
//   std::string again = FormatDefinitionsSource(src);   // canonical text; parses back to src
//
// The model holds the store's field texts as they are: the line-list fields (fingerprints,
// cleaners, exceptions) are single texts whose lines are separated by CR LF.
#pragma once

#include <string>
#include <vector>

namespace tarnexdb {

struct TTrojanSource {
  std::string name;
  std::string created;
  std::string modified;
  std::string description;
  std::string fingerprints;  // CR LF separated
  std::string cleaners;      // CR LF separated, each "ID,primary[,secondary]"
  std::string exceptions;    // CR LF separated
  int line = 0;              // where the [trojan] section starts in the source (0: not parsed)
};

struct TDefinitionsSource {
  std::string version;
  std::string created;
  std::string modified;
  std::vector<TTrojanSource> trojans;
};

bool ParseDefinitionsSource(const std::string& text, TDefinitionsSource* src,
                            std::vector<std::string>* errors);

std::string FormatDefinitionsSource(const TDefinitionsSource& src);

// Checks what the scanner's loader and matcher need of each trojan: every cleaner line has an ID
// and an argument, every fingerprint is 32 upper-case hexadecimal digits, and no field holds a
// zero byte. Adds one message per problem; true when there is none.
bool CheckDefinitions(const TDefinitionsSource& src, std::vector<std::string>* errors);

}  // namespace tarnexdb
