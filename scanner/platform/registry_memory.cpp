// A registry held in memory: keys by root and lower-cased path, values in insertion order.
#include <algorithm>
#include <map>
#include <utility>

#include "platform/ascii.h"
#include "platform/registry.h"

namespace platform {
namespace {

// "\A\\B\" -> "a\b": no leading, trailing or doubled separators, lower case.
std::string NormalKey(const std::string& key) {
  std::string out;
  for (char c : key) {
    if (c == '\\') {
      // A separator is added only after another character, which drops leading and repeated ones;
      // at most one can be left at the end.
      if (!out.empty() && out.back() != '\\') out += '\\';
    } else {
      out += AsciiLower(c);
    }
  }
  if (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

// Keys pass through NormalKey on their way to the map, so different spellings of a path meet in
// one entry. Value names keep the spelling of their first write and are lowered only to compare.
class MemoryRegistry : public Registry {
 public:
  bool ReadString(uint32_t root, const std::string& key, const std::string& name,
                  std::string* value) override {
    Values* values = Find(root, key);
    if (!values) return false;
    auto it = FindValue(*values, name);
    if (it == values->end()) return false;
    *value = it->second;
    return true;
  }

  bool WriteString(uint32_t root, const std::string& key, const std::string& name,
                   const std::string& value) override {
    // Parents come into being with their child, as in the real registry.
    const std::string path = NormalKey(key);
    // For "a\b\c" this makes "a" and then "a\b". Indexing leaves a parent that already exists, and
    // its values, as they were.
    for (size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', at + 1)) {
      keys_[{root, path.substr(0, at)}];
    }
    Values& values = keys_[{root, path}];
    auto it = FindValue(values, name);
    if (it == values.end()) {
      values.emplace_back(name, value);
    } else {
      // The value keeps its place in the order and its first spelling: writing "NAME" over "Name"
      // still lists "Name".
      it->second = value;
    }
    return true;
  }

  bool DeleteValue(uint32_t root, const std::string& key, const std::string& name) override {
    Values* values = Find(root, key);
    if (!values) return false;
    auto it = FindValue(*values, name);
    if (it == values->end()) return false;
    values->erase(it);
    return true;
  }

  bool DeleteKey(uint32_t root, const std::string& key) override {
    const std::string path = NormalKey(key);
    // A root cannot be deleted: a path of nothing but backslashes normalises to empty and is
    // refused.
    if (path.empty() || !Find(root, key)) return false;
    // The added backslash keeps siblings apart: deleting "a\b" takes "a\b\c" along but leaves
    // "a\bc".
    const std::string below = path + '\\';
    for (auto it = keys_.begin(); it != keys_.end();) {
      const bool hit = it->first.first == root &&
                       (it->first.second == path || it->first.second.rfind(below, 0) == 0);
      it = hit ? keys_.erase(it) : std::next(it);
    }
    return true;
  }

  bool KeyExists(uint32_t root, const std::string& key) override {
    // A root counts as existing even before anything is written under it, when Find would return
    // null.
    return NormalKey(key).empty() || Find(root, key) != nullptr;
  }

  std::vector<std::string> ValueNames(uint32_t root, const std::string& key) override {
    std::vector<std::string> names;
    if (Values* values = Find(root, key)) {
      for (const auto& v : *values) names.push_back(v.first);
    }
    return names;
  }

 private:
  using Values = std::vector<std::pair<std::string, std::string>>;

  // Never creates a key, unlike indexing the map. The pointer holds until that key is erased,
  // since adding other keys does not move map entries.
  Values* Find(uint32_t root, const std::string& key) {
    auto it = keys_.find({root, NormalKey(key)});
    return it == keys_.end() ? nullptr : &it->second;
  }

  static Values::iterator FindValue(Values& values, const std::string& name) {
    const std::string lower = AsciiLower(name);
    return std::find_if(values.begin(), values.end(),
                        [&](const auto& v) { return AsciiLower(v.first) == lower; });
  }

  // An entry with an empty list is a key without values, which still exists.
  std::map<std::pair<uint32_t, std::string>, Values> keys_;
};

}  // namespace

std::unique_ptr<Registry> NewMemoryRegistry() {
  return std::make_unique<MemoryRegistry>();
}

}  // namespace platform
