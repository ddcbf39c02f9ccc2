// Reads the facts tests/mail_check.py wrote about a kept mail: "kind<TAB>field<TAB>..." lines.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace support::testing {

struct MailFacts {
  std::vector<std::vector<std::string>> rows;

  static MailFacts Parse(const std::string& text) {
    MailFacts f;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::vector<std::string> fields;
      size_t start = 0;
      for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
      fields.push_back(line.substr(start));
      f.rows.push_back(fields);
    }
    return f;
  }
  // Rows of one kind, without the kind.
  std::vector<std::vector<std::string>> Of(const std::string& kind) const {
    std::vector<std::vector<std::string>> out;
    for (const auto& r : rows)
      if (r[0] == kind) out.emplace_back(r.begin() + 1, r.end());
    return out;
  }
  // The first field of each row of one kind.
  std::vector<std::string> Values(const std::string& kind) const {
    std::vector<std::string> out;
    for (const auto& r : Of(kind)) out.push_back(r.empty() ? "" : r[0]);
    return out;
  }
  // Values of a header (all occurrences).
  std::vector<std::string> Header(const std::string& name) const {
    std::vector<std::string> out;
    for (const auto& r : Of("header"))
      if (r.size() >= 2 && r[0] == name) out.push_back(r[1]);
    return out;
  }
  // The row of one kind whose first field is `key`; empty when none.
  std::vector<std::string> Row(const std::string& kind, const std::string& key) const {
    for (const auto& r : Of(kind))
      if (!r.empty() && r[0] == key) return r;
    return {};
  }
};

}  // namespace support::testing
