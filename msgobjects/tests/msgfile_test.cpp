// The tree, the binary form and the text form of message files.
#include <cstring>
#include <string>
#include <vector>

#include "binary_form.h"
#include "gtest/gtest.h"
#include "storage_format.h"
#include "storage_tree.h"
#include "text_form.h"

using namespace zlmsg;

namespace {

// Checks message storage as a tree in memory, as binary bytes and as text lines. Trees are built
// through dotted names, written or exported, then read back and compared by value, type and order.
// Input the writer would not produce, such as repeated names, false counts or excess nesting, is
// put together by hand with Bytes and PutName, in the same 32-bit little-endian words the file
// uses. Each test makes its own trees, so none depends on another having run. Several expectations
// come straight from SampleTree: its seven values, their names and the exported lines must change
// along with it.
std::vector<uint8_t> Bytes(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> out;
  for (uint32_t w : words) PutU32(out, w);
  return out;
}

// The length counts bytes and no terminating zero follows, so an empty name is just the word 0.
void PutName(std::vector<uint8_t>& out, const std::string& s) {
  PutU32(out, uint32_t(s.size()));
  out.insert(out.end(), s.begin(), s.end());
}

// A small message-like tree with every value type the registry carries.
TreeKey SampleTree() {
  TreeKey root;
  SetDottedString(root, "MSGHEADER.MSGID", "17");
  SetDottedString(root, "MSGHEADER.SUBJECT", "Caf\xE9 hours");
  SetDottedDword(root, "MSGHEADER.FLAGS", 255);
  // The zero in the middle shows that data is kept by its length and not cut at the first zero
  // byte.
  SetDotted(root, "MSGHEADER.BLOB", kRegBinary, {1, 2, 0, 3});
  SetDottedString(root, "CONTLIST.CONTENT.1.CONTNAME", "body");
  SetDottedString(root, "CONTLIST.CONTENT.1.TEXT", "");
  // The only value in the root itself, so the tree has values and subkeys side by side at the top
  // level. Its type number has to come back unchanged.
  SetDotted(root, "ODD", 7, {9, 9});
  return root;
}

// Order counts, and names must match in case too, which is stricter than a lookup. The sizes are
// checked with ASSERT because the loops index b by a's size; a mismatch leaves only the current
// call, so sibling keys are still compared. The path in where grows by one key per level, as in
// CONTLIST\CONTENT\, and tells which key a failure belongs to.
void ExpectSameTree(const TreeKey& a, const TreeKey& b, const std::string& where = "") {
  ASSERT_EQ(a.values.size(), b.values.size()) << where;
  for (size_t i = 0; i < a.values.size(); ++i) {
    EXPECT_EQ(a.values[i].name, b.values[i].name) << where;
    EXPECT_EQ(a.values[i].type, b.values[i].type) << where << a.values[i].name;
    EXPECT_EQ(a.values[i].data, b.values[i].data) << where << a.values[i].name;
  }
  ASSERT_EQ(a.subkeys.size(), b.subkeys.size()) << where;
  for (size_t i = 0; i < a.subkeys.size(); ++i) {
    EXPECT_EQ(a.subkeys[i].name, b.subkeys[i].name) << where;
    ExpectSameTree(a.subkeys[i].key, b.subkeys[i].key, where + a.subkeys[i].name + "\\");
  }
}

}  // namespace

// Empty parts vanish wherever the dots stand, so "A..B" means A.B and ".A." means A. A name with
// no parts left makes the split return false and the lookup return null.
TEST(StorageTree, DottedNamesAddressNestedKeys) {
  struct Case {
    const char* name;
    std::vector<std::string> parts;
  } cases[] = {
      {"A.B.C", {"A", "B", "C"}}, {"A..B", {"A", "B"}}, {".A.", {"A"}},
      {"plain", {"plain"}},       {"", {}},             {"...", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> parts;
    EXPECT_EQ(SplitDottedName(c.name, parts), !c.parts.empty()) << c.name;
    EXPECT_EQ(parts, c.parts) << c.name;
    // Lookups cut the name the same way: the value set under the parts joined plainly.
    TreeKey root;
    std::string plain;
    for (const auto& p : c.parts) plain += (plain.empty() ? "" : ".") + p;
    if (!plain.empty()) SetDottedString(root, plain, "v");
    // A near miss beside the real value: for "A.B.C" the key A.B now holds both C and CC, and only
    // the exact name may match. For ".A." the root holds a value A and a subkey A, and the value
    // must still be found.
    SetDottedString(root, "A.B.CC", "other");
    const TreeValue* found = FindDotted(root, c.name);
    EXPECT_EQ(found != nullptr, !c.parts.empty()) << c.name;
    if (found) {
      EXPECT_EQ(ValueText(*found), "v") << c.name;
    }
  }
  std::string many;
  for (int i = 0; i < 150; ++i) many += "k.";
  std::vector<std::string> parts;
  ASSERT_TRUE(SplitDottedName(many, parts));
  EXPECT_EQ(parts.size(), kMaxNameParts);
  // Parts past the limit are not looked at: the hundredth part is the value's name.
  TreeKey root;
  // This name has 151 parts. The first 99 become nested keys and the hundredth the value k, so the
  // endings "extra" and "other" are both ignored and reach the same value.
  ASSERT_TRUE(SetDottedString(root, many + "extra", "deep"));
  const TreeValue* deep = FindDotted(root, many + "other");
  ASSERT_NE(deep, nullptr);
  EXPECT_EQ(ValueText(*deep), "deep");
  // The three keys exist, K matching k despite its case, but the last one holds no value x. In the
  // next lookup the path breaks at a missing key; both give null.
  EXPECT_EQ(FindDotted(root, "k.k.K.x"), nullptr);
  EXPECT_EQ(FindDotted(root, "k.nope.k"), nullptr);
}

TEST(StorageTree, NamesIgnoreCaseAndReplaceInPlace) {
  TreeKey root;
  ASSERT_TRUE(SetDottedString(root, "Hdr.Subject", "one"));
  // Differs from the first name in the case of both the key and the value, and in type. It must
  // land on the same value, replacing type and data without adding a second key or value.
  ASSERT_TRUE(SetDottedDword(root, "HDR.SUBJECT", 5));
  ASSERT_EQ(root.subkeys.size(), 1u);
  ASSERT_EQ(root.subkeys[0].key.values.size(), 1u);
  const TreeValue* v = FindDotted(root, "hdr.subject");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->name, "Subject");  // the first spelling stays, as in the registry
  EXPECT_EQ(v->type, uint32_t(kRegDword));
  EXPECT_EQ(ValueDword(*v), 5u);
  EXPECT_FALSE(SetDottedString(root, "..", "x"));
}

TEST(StorageTree, DeleteRemovesValueOrSubtreeAndPrunes) {
  TreeKey root = SampleTree();
  SetDottedString(root, "A", "value A");
  SetDottedString(root, "X.A.B", "deep");
  ASSERT_TRUE(DeleteDotted(root, "A"));  // the value of the root, not subkey X.A
  EXPECT_EQ(root.FindValue("A"), nullptr);
  EXPECT_NE(FindDotted(root, "X.A.B"), nullptr);
  ASSERT_TRUE(DeleteDotted(root, "X.A"));  // a subkey: gone with X, which is left empty
  EXPECT_EQ(root.FindSubkey("X"), nullptr);
  // Naming a key removes everything below it, here CONTENT, its subkey 1 and two values, while the
  // sibling MSGHEADER stays.
  ASSERT_TRUE(DeleteDotted(root, "CONTLIST"));
  EXPECT_EQ(root.FindSubkey("CONTLIST"), nullptr);
  EXPECT_NE(root.FindSubkey("MSGHEADER"), nullptr);
  EXPECT_FALSE(DeleteDotted(root, "NOPE.NOPE"));
}

TEST(BinaryForm, EmptyTreeIsMagicAndTwoZeroCounts) {
  // The magic with its lowest byte first, then a 32-bit count of values and one of subkeys: 12
  // bytes, the smallest complete file.
  std::vector<uint8_t> empty = {0x58, 0xB3, 0x1D, 0x03, 0, 0, 0, 0, 0, 0, 0, 0};
  TreeKey root;
  EXPECT_EQ(ReadBinary(empty.data(), empty.size(), root), ReadStatus::kOk);
  EXPECT_TRUE(root.Empty());
  EXPECT_EQ(WriteBinary(TreeKey{}), empty);
}

TEST(BinaryForm, WriteThenReadGivesTheSameTreeWithoutReferenceCount) {
  TreeKey tree = SampleTree();
  tree.SetValue(kReferenceCount, kRegDword, DwordData(2));
  // Spelled in lower case and one level down, so the match must ignore case and apply to nested
  // keys as well as the root.
  tree.OpenSubkey("MSGHEADER").SetValue("reference count", kRegDword, DwordData(3));
  std::vector<uint8_t> file = WriteBinary(tree);
  TreeKey back;
  ASSERT_EQ(ReadBinary(file.data(), file.size(), back), ReadStatus::kOk);
  // Taken out of the source only after writing, so that the comparison expects exactly what the
  // file should have lost. The next test covers the reader alone.
  tree.RemoveValue(kReferenceCount);
  tree.OpenSubkey("MSGHEADER").RemoveValue(kReferenceCount);
  ExpectSameTree(tree, back);
  // The byte layout of one value record, by hand.
  TreeKey one;
  one.SetValue("AB", kRegSz, {'x', 0});
  // The words are the magic, one value and a name length of 2. After the name come the type and a
  // data size of 2, which includes the string's ending zero, then the subkey count 0: 28 bytes
  // with no padding.
  std::vector<uint8_t> want = Bytes({STORAGE_MAGIC, 1, 2});
  want.insert(want.end(), {'A', 'B'});
  for (uint8_t b : Bytes({kRegSz, 2})) want.push_back(b);
  want.insert(want.end(), {'x', 0});
  for (uint8_t b : Bytes({0})) want.push_back(b);
  EXPECT_EQ(WriteBinary(one), want);
}

TEST(BinaryForm, ReferenceCountInAFileIsNotRead) {
  std::vector<uint8_t> f = Bytes({STORAGE_MAGIC, 1});
  PutName(f, "Reference Count");
  // Here 99 is the four bytes of data and the last 0 the root's subkey count. The reader has to
  // step over the dropped record's data, or it would take 99 for that count and fail.
  for (uint8_t b : Bytes({kRegDword, 4, 99, 0})) f.push_back(b);
  TreeKey root;
  ASSERT_EQ(ReadBinary(f.data(), f.size(), root), ReadStatus::kOk);
  EXPECT_TRUE(root.Empty());
}

// Cuts the file at every length short of the whole. Below four bytes the magic itself is
// incomplete; from there on the status is kTruncated, yet the records read before the cut stay in
// the tree.
TEST(BinaryForm, EveryTruncationKeepsCompleteRecordsAndFails) {
  std::vector<uint8_t> file = WriteBinary(SampleTree());
  size_t previous_values = 0;
  for (size_t len = 0; len < file.size(); ++len) {
    TreeKey root;
    ReadStatus s = ReadBinary(file.data(), len, root);
    if (len < 4) {
      EXPECT_EQ(s, ReadStatus::kBadMagic) << len;
      continue;
    }
    EXPECT_EQ(s, ReadStatus::kTruncated) << len;
    // Values only ever accumulate as more bytes are present, and each one kept is whole.
    size_t values = 0;
    std::vector<const TreeKey*> todo{&root};
    while (!todo.empty()) {
      const TreeKey* k = todo.back();
      todo.pop_back();
      values += k->values.size();
      for (const auto& v : k->values) {
        const TreeValue* orig = nullptr;
        // Compare against the full tree by walking the same names.
        TreeKey full = SampleTree();
        std::vector<const TreeKey*> stack{&full};
        while (!stack.empty() && !orig) {
          const TreeKey* f = stack.back();
          stack.pop_back();
          // Matching on the value's name alone is enough because no name occurs twice in
          // SampleTree, whichever key holds it.
          for (const auto& fv : f->values)
            if (fv.name == v.name) orig = &fv;
          for (const auto& sk : f->subkeys) stack.push_back(&sk.key);
        }
        ASSERT_NE(orig, nullptr) << len << " " << v.name;
        EXPECT_EQ(v.data, orig->data) << len << " " << v.name;
      }
      for (const auto& sk : k->subkeys) todo.push_back(&sk.key);
    }
    EXPECT_GE(values, previous_values) << len;
    previous_values = values;
  }
  // All seven values are there even one byte short of the end, since the file closes with the
  // subkey count of the last key and only that is cut.
  EXPECT_EQ(previous_values, 7u);
}

TEST(BinaryForm, HostileCountsSizesAndNesting) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    ReadStatus want;
  };
  std::vector<Case> cases;
  cases.push_back({"wrong magic", Bytes({0x031DB359, 0, 0}), ReadStatus::kBadMagic});
  cases.push_back({"short magic", {0x58, 0xB3, 0x1D}, ReadStatus::kBadMagic});
  // The count is not refused for its size; the reading fails because the first promised record is
  // not there. An oversized name length, below, has a status of its own, kTooLarge.
  cases.push_back({"huge value count", Bytes({STORAGE_MAGIC, 0xFFFFFFFF}), ReadStatus::kTruncated});
  cases.push_back({"huge subkey count", Bytes({STORAGE_MAGIC, 0, 0xFFFFFFFF}), ReadStatus::kTruncated});
  cases.push_back({"name past the end", Bytes({STORAGE_MAGIC, 1, 0x7FFFFFFF}), ReadStatus::kTooLarge});
  cases.push_back({"name longer than left", Bytes({STORAGE_MAGIC, 1, 100}), ReadStatus::kTruncated});
  // The size field ends at byte 20, and 20 + 0xFFFFFFF0 wraps to 4 in 32 bits. A bounds check that
  // added the two that way would let the record through.
  cases.push_back({"data past the end", Bytes({STORAGE_MAGIC, 1, 0, 1, 0xFFFFFFF0}), ReadStatus::kTruncated});
  // Each nested level is a subkey count of 1 and an empty name, with no value records.
  std::vector<uint8_t> deep = Bytes({STORAGE_MAGIC});
  // Makes two levels more than the limit, so the first key past it still has its counts in the
  // data and the result is kTooDeep, not kTruncated.
  for (uint32_t i = 0; i <= kMaxKeyDepth + 1; ++i)
    for (uint8_t b : Bytes({0, 1, 0})) deep.push_back(b);
  cases.push_back({"nesting", deep, ReadStatus::kTooDeep});
  for (const auto& c : cases) {
    TreeKey root;
    EXPECT_EQ(ReadBinary(c.bytes.data(), c.bytes.size(), root), c.want) << c.what;
  }
  // Just at the limit is fine.
  std::vector<uint8_t> ok = Bytes({STORAGE_MAGIC});
  // Exactly kMaxKeyDepth keys below the root; the two zero counts after the loop close the
  // innermost one.
  for (uint32_t i = 0; i < kMaxKeyDepth; ++i)
    for (uint8_t b : Bytes({0, 1, 0})) ok.push_back(b);
  for (uint8_t b : Bytes({0, 0})) ok.push_back(b);
  TreeKey root;
  EXPECT_EQ(ReadBinary(ok.data(), ok.size(), root), ReadStatus::kOk);
}

TEST(BinaryForm, RepeatedNamesReplaceAsTheRegistryDoes) {
  // Other names between the two spellings, fewer and more than a key looks through in place.
  for (int others : {0, 15, 16, 17, 40}) {
    // Counts records as stored, both spellings included, so it is one more than the distinct names
    // left after reading.
    std::vector<uint8_t> f = Bytes({STORAGE_MAGIC, uint32_t(others + 2)});
    auto put_value = [&f](const std::string& n, char text) {
      PutName(f, n);
      for (uint8_t b : Bytes({kRegSz, 2})) f.push_back(b);
      f.insert(f.end(), {uint8_t(text), 0});
    };
    put_value("Name", 'a');
    for (int i = 0; i < others; ++i) put_value("V" + std::to_string(i), 'x');
    put_value("NAME", 'A');
    for (uint8_t b : Bytes({uint32_t(others + 2)})) f.push_back(b);
    // Writes no values and either one empty inner key or none. The inner keys One and Two show
    // whether two subkeys of the same name are merged.
    auto put_subkey = [&f](const std::string& n, const std::string& inner) {
      PutName(f, n);
      for (uint8_t b : Bytes({0, inner.empty() ? 0u : 1u})) f.push_back(b);
      if (!inner.empty()) {
        PutName(f, inner);
        for (uint8_t b : Bytes({0, 0})) f.push_back(b);
      }
    };
    put_subkey("Sub", "One");
    for (int i = 0; i < others; ++i) put_subkey("K" + std::to_string(i), "");
    put_subkey("sub", "Two");
    TreeKey root;
    ASSERT_EQ(ReadBinary(f.data(), f.size(), root), ReadStatus::kOk) << others;
    // The second spelling replaces the data but keeps the first one's name and place, hence index
    // 0. A repeated subkey is not replaced: its contents are added, so Sub ends up with both One
    // and Two.
    ASSERT_EQ(root.values.size(), size_t(others + 1)) << others;
    EXPECT_EQ(root.values[0].name, "Name") << others;
    EXPECT_EQ(ValueText(root.values[0]), "A") << others;
    ASSERT_EQ(root.subkeys.size(), size_t(others + 1)) << others;
    EXPECT_EQ(root.subkeys[0].name, "Sub") << others;
    ASSERT_EQ(root.subkeys[0].key.subkeys.size(), 2u) << others;
    EXPECT_EQ(root.subkeys[0].key.subkeys[1].name, "Two") << others;
  }
}

// Left out are the binary value, the one of type 7, the empty string and the reference count. The
// single byte E9 leaves as the UTF-8 pair C3 A9, and numbers take eight upper-case hex digits.
TEST(TextForm, ExportWritesDwordsStringsAndSkipsTheRest) {
  TreeKey tree = SampleTree();
  tree.SetValue(kReferenceCount, kRegDword, DwordData(1));
  std::string text = ExportText(tree);
  EXPECT_EQ(text,
            "MSGHEADER.MSGID=17\r\n"
            "MSGHEADER.SUBJECT=Caf\xC3\xA9 hours\r\n"
            "MSGHEADER.FLAGS=0x000000FF\r\n"
            "CONTLIST.CONTENT.1.CONTNAME=body\r\n");
  // The filter is given the value's own name, not the dotted path; with "MSGHEADER.MSGID" this
  // comparison would hold and the line would stay.
  std::string filtered =
      ExportText(tree, [](const std::string& name) { return name != "MSGID"; });
  EXPECT_EQ(filtered.find("MSGID"), std::string::npos);
  EXPECT_NE(filtered.find("SUBJECT"), std::string::npos);
}

// A number needs 0x and eight characters after it; 0xFF stays text, and 0x12zz5678 stops at the
// first bad digit, giving 18. Runs of = count as one separator, and a second one ends the value. A
// line of 1022 characters passes while 1023 stops the parse, keeping earlier entries but reading
// nothing further. An unterminated last line is dropped and reported.
TEST(TextForm, LinesAsTheReaderTakesThem) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> want;  // "name=S:text" or "name=D:value"
    TextStop stop;
  } cases[] = {
      {"dword", "NAME=0x000000FF\r\n", {"NAME=D:255"}, TextStop::kEnd},
      {"upper X", "N=0X0000001a\n", {"N=D:26"}, TextStop::kEnd},
      {"short hex is text", "NAME=0xFF\r\n", {"NAME=S:0xFF"}, TextStop::kEnd},
      {"bad hex stops the number", "N=0x12zz5678\n", {"N=D:18"}, TextStop::kEnd},
      {"comment blank space", "; note\r\n\r\n   \t  A=1\r\n", {"A=S:1"}, TextStop::kEnd},
      {"cut at =", "A=b=c\nB==d\n=C=e\n", {"A=S:b", "B=S:d", "C=S:e"}, TextStop::kEnd},
      {"no value", "A=\nB\n", {}, TextStop::kEnd},
      {"0x16 ends a line", std::string("A=1") + char(0x16) + "B=2\r", {"A=S:1", "B=S:2"}, TextStop::kEnd},
      {"last line unterminated", "A=1\nB=2", {"A=S:1"}, TextStop::kUnterminatedLastLine},
      {"utf-8 kept as it stands", "S=caf\xC3\xA9\n", {"S=S:caf\xC3\xA9"}, TextStop::kEnd},
      {"long line", "A=1\n" + std::string(1023, 'x') + "\nB=2\n", {"A=S:1"}, TextStop::kLongLine},
      {"longest line", "A=" + std::string(1020, 'x') + "\n", {"A=S:" + std::string(1020, 'x')}, TextStop::kEnd},
  };
  for (const auto& c : cases) {
    TextParse p = ParseText(c.text.data(), c.text.size());
    std::vector<std::string> got;
    for (const auto& e : p.entries)
      got.push_back(e.name + (e.is_dword ? "=D:" + std::to_string(e.dword) : "=S:" + e.text));
    EXPECT_EQ(got, c.want) << c.what;
    EXPECT_EQ(p.stop, c.stop) << c.what;
  }
  std::string two = "A=1\r\nB=2";
  // Lines count from 1, and the CR LF pair ends one line, not two, or this would be 3.
  EXPECT_EQ(ParseText(two.data(), two.size()).stop_line, 2u);
}

// Entries land below the prefix, so A.B becomes P.A.B. What P held before is removed first, while
// values outside it, such as KEEP, are untouched.
TEST(TextForm, ImportWithPrefixReplacesThePrefixSubtree) {
  TreeKey root;
  SetDottedString(root, "P.OLD", "gone");
  SetDottedString(root, "KEEP", "kept");
  std::string text = "A.B=hello\r\nC=0x00000010\r\n";
  ImportText(root, ParseText(text.data(), text.size()), "P");
  EXPECT_EQ(FindDotted(root, "P.OLD"), nullptr);
  ASSERT_NE(FindDotted(root, "P.A.B"), nullptr);
  EXPECT_EQ(ValueText(*FindDotted(root, "P.A.B")), "hello");
  ASSERT_NE(FindDotted(root, "P.C"), nullptr);
  EXPECT_EQ(ValueDword(*FindDotted(root, "P.C")), 16u);
  EXPECT_NE(FindDotted(root, "KEEP"), nullptr);
}

// Limited to what text can carry back: binary data and empty strings are not exported, and
// non-ASCII text returns as UTF-8 bytes instead of its original ones.
TEST(TextForm, ExportImportRoundTripOfAsciiStringsAndDwords) {
  TreeKey tree;
  SetDottedString(tree, "MSGHEADER.SUBJECT", "Hello");
  // The top bit is set, so all eight hex digits must be read back as an unsigned number.
  SetDottedDword(tree, "MSGHEADER.N", 0xDEADBEEF);
  SetDottedString(tree, "CONTLIST.CONTENT.1.TEXT", "line one");
  std::string text = ExportText(tree);
  TreeKey back;
  ImportText(back, ParseText(text.data(), text.size()));
  ExpectSameTree(tree, back);
}
