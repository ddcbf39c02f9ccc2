/*
 * Stores and finds values in nested vectors of keys. Lookups scan from the front and compare names
 * through NamesEqual, so the setters, which look before they append, keep one entry per
 * case-folded name. The dotted functions cut a name into parts, walk one subkey for each part but
 * the last, and apply the last part to the key reached. Pointers and references handed out point
 * into the vectors, so adding or removing entries beside them can leave them dangling.
 */
#include "storage_tree.h"

#include <algorithm>

namespace zlmsg {

std::string AsciiLower(std::string name) {
  for (char& c : name) c = AsciiLower(c);
  return name;
}

bool NamesEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

const TreeValue* TreeKey::FindValue(std::string_view name) const {
  for (const auto& v : values)
    if (NamesEqual(v.name, name)) return &v;
  return nullptr;
}

TreeValue* TreeKey::FindValue(std::string_view name) {
  // The static_cast picks the const overload; without it this method would call itself forever.
  return const_cast<TreeValue*>(static_cast<const TreeKey*>(this)->FindValue(name));
}

const TreeKey* TreeKey::FindSubkey(std::string_view name) const {
  for (const auto& s : subkeys)
    if (NamesEqual(s.name, name)) return &s.key;
  return nullptr;
}

TreeKey* TreeKey::FindSubkey(std::string_view name) {
  return const_cast<TreeKey*>(static_cast<const TreeKey*>(this)->FindSubkey(name));
}

// An existing value keeps its place and its first spelling: setting "SUBJECT" over "Subject"
// changes only type and data.
TreeValue& TreeKey::SetValue(const std::string& name, uint32_t type, std::vector<uint8_t> data) {
  TreeValue* v = FindValue(name);
  if (!v) {
    values.push_back(TreeValue{name, type, {}});
    v = &values.back();
  }
  v->type = type;
  v->data = std::move(data);
  return *v;
}

TreeKey& TreeKey::OpenSubkey(const std::string& name) {
  if (TreeKey* k = FindSubkey(name)) return *k;
  subkeys.push_back(TreeSubkey{name, {}});
  return subkeys.back().key;
}

bool TreeKey::RemoveValue(const std::string& name) {
  auto it = std::find_if(values.begin(), values.end(),
                         [&](const TreeValue& v) { return NamesEqual(v.name, name); });
  if (it == values.end()) return false;
  values.erase(it);
  return true;
}

bool TreeKey::RemoveSubkey(const std::string& name) {
  auto it = std::find_if(subkeys.begin(), subkeys.end(),
                         [&](const TreeSubkey& s) { return NamesEqual(s.name, name); });
  if (it == subkeys.end()) return false;
  subkeys.erase(it);
  return true;
}

namespace {
// Calls part(text) for each part of a dotted name, at most kMaxNameParts, in order, until it
// returns false; empty parts (dots side by side, at the ends) are skipped.
template <class Part>
void ForEachDottedPart(std::string_view name, Part part) {
  // parts counts what was handed out, so text after the hundredth part is dropped without an
  // error. "A..B." gives A and B.
  size_t i = 0, parts = 0;
  while (i < name.size() && parts < kMaxNameParts) {
    while (i < name.size() && name[i] == '.') ++i;
    if (i == name.size()) break;
    size_t end = name.find('.', i);
    if (end == std::string_view::npos) end = name.size();
    ++parts;
    if (!part(name.substr(i, end - i))) return;
    i = end;
  }
}
}  // namespace

bool SplitDottedName(const std::string& name, std::vector<std::string>& parts) {
  parts.clear();
  ForEachDottedPart(name, [&parts](std::string_view part) {
    parts.emplace_back(part);
    return true;
  });
  return !parts.empty();
}

const TreeValue* FindDotted(const TreeKey& root, const std::string& name) {
  // Looked up part by part in place: a message load asks for a few dozen names and none of them
  // needs copying. Each part but the last names a subkey.
  const TreeKey* key = &root;
  std::string_view last;
  bool any = false;
  // Runs one part behind: a part is opened as a subkey only once another follows it. For "A.B.C",
  // B opens A, C opens B, and C is left in last for the value lookup. A missing subkey makes key
  // null and ends the walk before it is used again.
  ForEachDottedPart(name, [&](std::string_view part) {
    if (any) key = key->FindSubkey(last);
    last = part;
    any = true;
    return key != nullptr;
  });
  return any && key ? key->FindValue(last) : nullptr;
}

bool SetDotted(TreeKey& root, const std::string& name, uint32_t type, std::vector<uint8_t> data) {
  std::vector<std::string> parts;
  if (!SplitDottedName(name, parts)) return false;
  TreeKey* key = &root;
  // Missing subkeys are created on the way down, so this can grow the tree.
  for (size_t i = 0; i + 1 < parts.size(); ++i) key = &key->OpenSubkey(parts[i]);
  key->SetValue(parts.back(), type, std::move(data));
  return true;
}

bool SetDottedString(TreeKey& root, const std::string& name, const std::string& text) {
  return SetDotted(root, name, kRegSz, StringData(text));
}

bool SetDottedDword(TreeKey& root, const std::string& name, uint32_t value) {
  return SetDotted(root, name, kRegDword, DwordData(value));
}

bool DeleteDotted(TreeKey& root, const std::string& name) {
  std::vector<std::string> parts;
  if (!SplitDottedName(name, parts)) return false;
  // path[i] is the key reached through parts[i - 1], with the root at 0; the pruning loop relies
  // on this to remove a key by name from its parent.
  std::vector<TreeKey*> path{&root};
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    TreeKey* next = path.back()->FindSubkey(parts[i]);
    if (!next) return false;
    path.push_back(next);
  }
  // A value wins over a subkey of the same name, which then stays in place.
  bool removed = path.back()->RemoveValue(parts.back());
  if (!removed) removed = path.back()->RemoveSubkey(parts.back());
  if (!removed) return false;
  // Prune ancestors left with nothing in them, never the root itself.
  for (size_t i = path.size() - 1; i > 0 && path[i]->Empty(); --i)
    path[i - 1]->RemoveSubkey(parts[i - 1]);
  return true;
}

std::string ValueText(const TreeValue& v) {
  auto end = std::find(v.data.begin(), v.data.end(), uint8_t(0));
  return std::string(v.data.begin(), end);
}

uint32_t ValueDword(const TreeValue& v) {
  uint32_t r = 0;
  // Widened before the shift so that a high top byte does not run into the sign of an int. Bytes
  // 34 12 give 0x1234.
  for (size_t i = 0; i < 4 && i < v.data.size(); ++i) r |= uint32_t(v.data[i]) << (8 * i);
  return r;
}

std::vector<uint8_t> StringData(const std::string& text) {
  std::vector<uint8_t> d(text.begin(), text.end());
  d.push_back(0);
  return d;
}

std::vector<uint8_t> DwordData(uint32_t value) {
  return {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
}

}  // namespace zlmsg
