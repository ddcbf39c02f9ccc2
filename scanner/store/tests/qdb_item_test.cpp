// Field view: field definitions, typed values, text forms, storing records; the text splitter.
#include "store/qdb_item.h"

#include <gtest/gtest.h>

#include "store/qdb_author.h"
#include "test_util.h"

using qdbtest::Bytes;

namespace {

// Checks how a record's typed fields are declared, read, set and stored, and how a text splitter
// cuts strings. The fixture gives each test a scratch store in db_, and its helpers feed raw
// definitions or raw field bytes past the typed setters. Data goes from definitions to fields by
// LoadFieldDefs, from fields to an item by Insert or Edit followed by Post, and back to fields
// when the cursor moves to an item. The splitter test stands apart and uses no store.
class QDBItemTest : public qdbtest::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    db_.SetFileName(Path("i.qdb"));
  }
  // Writes only the stored definition; the fields of db_ change when LoadFieldDefs is called
  // afterwards.
  void Define(const std::string& key, const std::string& value) {
    TQDBAuthor::PutAdminItem(db_, key, value);
  }
  // The bytes go in unchecked, so a test can give a type a value of the wrong length. Naming by
  // the current count keeps names distinct, and the returned index is that of the field just
  // appended.
  int Field(uint8_t code, const std::string& bytes) {
    db_.AddField("f" + std::to_string(db_.FieldCount()), code);
    int i = db_.FieldCount() - 1;
    db_.FieldStream(i) = bytes;
    return i;
  }
  TQDBItem db_;
};

}  // namespace

TEST_F(QDBItemTest, FieldDefinitionsFromAdminItems) {
  Define("QF.2", "\x06.description");
  // Defined second but loaded as field 0: fields follow the order of their keys, not of their
  // creation. The first byte is the type, the name runs from the dot after it to the next dot, and
  // the rest is ignored.
  Define("QF.1", "\x01.version.more text");
  Define("QX.1", "not a field");
  db_.LoadFieldDefs();
  ASSERT_EQ(db_.FieldCount(), 2);
  EXPECT_EQ(db_.FieldName(0), "version");
  EXPECT_EQ(db_.FieldType(0), 1);
  EXPECT_EQ(db_.FieldName(1), "description");
  EXPECT_EQ(db_.FieldType(1), 6);
  EXPECT_EQ(db_.FieldIndex("DESCRIPTION"), 1);
  EXPECT_EQ(db_.FieldIndex("name"), -1);
  // An index past the end gives type 1 here, whereas FieldStream throws for one.
  EXPECT_EQ(db_.FieldType(5), 1);
  // There is no dot between the type byte and the name, so the whole load fails.
  Define("QF.3", "\x06name");
  try {
    db_.LoadFieldDefs();
    FAIL();
  } catch (const EQDBFieldError& e) {
    EXPECT_STREQ(e.what(), "problem with fields");
  }
}

TEST_F(QDBItemTest, TypedValuesAndTheirText) {
  db_.SetDateTimeFormatStr("yyyy-mm-dd hh:nn:ss");
  // Numbers are little-endian. Codes 5, 11 and 12 get the same double, 36526.75: 36526 days after
  // 1899-12-30 is 2000-01-01, and 0.75 of a day is 18 hours. Code 11 drops the fraction; code 12
  // drops the days, so its text shows the base date.
  struct Case {
    uint8_t code;
    std::string bytes;
    std::string text;
  } cases[] = {
      {1, Bytes({0x2A, 0, 0, 0}), "42"},
      {1, Bytes({0xFF, 0xFF, 0xFF, 0xFF}), "-1"},
      {1, Bytes({1, 2, 3}), "0"},  // not 4 bytes
      {4, Bytes({1}), "TRUE"},
      {4, Bytes({0}), "FALSE"},
      {4, "", "FALSE"},
      {6, std::string("abc\0def", 7), "abc"},
      {7, "text", "text"},
      {0x86, "high bit", "high bit"},  // the top bit of the code is not part of the type
      {9, "x", "N/A"},
      // 36526.75 = 2000-01-01 18:00
      {5, Bytes({0, 0, 0, 0, 0xD8, 0xD5, 0xE1, 0x40}), "2000-01-01 18:00:00"},
      {11, Bytes({0, 0, 0, 0, 0xD8, 0xD5, 0xE1, 0x40}), "2000-01-01 00:00:00"},
      {12, Bytes({0, 0, 0, 0, 0xD8, 0xD5, 0xE1, 0x40}), "1899-12-30 18:00:00"},
      // -693593 = 0001-01-01, the first day there is: every number padded
      {5, Bytes({0, 0, 0, 0, 0xB2, 0x2A, 0x25, 0xC1}), "0001-01-01 00:00:00"},
      // 80-bit 1.5: mantissa 0xC000000000000000, exponent 16383
      {3, Bytes({0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F}), "1.5"},
  };
  for (const Case& c : cases) {
    int i = Field(c.code, c.bytes);
    EXPECT_EQ(db_.FieldText(i), c.text) << "code " << int(c.code);
  }
  int d = Field(5, Bytes({0, 0, 0, 0, 0xD8, 0xD5, 0xE1, 0x40}));
  EXPECT_DOUBLE_EQ(db_.FieldAsDateTime(d), 36526.75);
  // The format is applied when the text is asked for, so a field filled earlier shows the new one.
  db_.SetDateTimeFormatStr("c");
  EXPECT_EQ(db_.FieldText(d), "1/1/2000 18:00:00");
  EXPECT_THROW(db_.FieldAsInteger(d), EQDBFieldError);
  int n = Field(5, Bytes({0, 0, 0, 0, 0, 0, 0xF8, 0x7F}));  // NaN
  try {
    db_.FieldText(n);
    FAIL();
  } catch (const EQDBConvertError& e) {
    EXPECT_EQ(std::string(e.what()), db_.FieldName(n) + " is not a valid value");
  }
  try {
    db_.FieldStream(99);
    FAIL();
  } catch (const EQDBFieldError& e) {
    EXPECT_STREQ(e.what(), "index doesn't correspond to a field");
  }
}

TEST_F(QDBItemTest, SettersAndGettersAgree) {
  db_.AddField("i", ftInteger);
  db_.AddField("r", ftReal);
  db_.AddField("b", ftBoolean);
  db_.AddField("s", ftString);
  db_.AddField("t", ftText);
  db_.SetFieldAsInteger(0, -123456);
  db_.SetFieldAsReal(1, -2.75e10);
  db_.SetFieldAsBoolean(2, true);
  db_.SetFieldAsString(3, "hello");
  db_.SetFieldAsText(4, "line1\r\nline2");
  EXPECT_EQ(db_.FieldAsInteger(0), -123456);
  EXPECT_DOUBLE_EQ(db_.FieldAsReal(1), -2.75e10);
  EXPECT_TRUE(db_.FieldAsBoolean(2));
  EXPECT_EQ(db_.FieldAsString(3), "hello");
  EXPECT_EQ(db_.FieldAsText(4), "line1\r\nline2");
  // Both types hold characters, yet each accessor accepts only its own type and converts nothing.
  EXPECT_THROW(db_.FieldAsText(3), EQDBFieldError);
  EXPECT_THROW(db_.SetFieldAsString(4, "x"), EQDBFieldError);
}

TEST_F(QDBItemTest, PostStoresFieldsUnderTheKeyFromOnKey) {
  Define("QF.1", TQDBAuthor::FieldDefinition(ftString, "name"));
  Define("QF.2", TQDBAuthor::FieldDefinition(ftText, "description"));
  db_.LoadFieldDefs();
  db_.Insert();
  db_.SetFieldAsString(0, "Alpha");
  try {
    db_.Post();
    FAIL();
  } catch (const EQDBKeyError& e) {
    EXPECT_STREQ(e.what(), "Cannot store data unless an OnKey handler is assigned");
  }
  // The failed Post kept the pending insert and its value, so the next Post stores Alpha without
  // another Insert.
  db_.OnKey = [](TQDBItem& s, TKey& key) { key = s.FieldAsString(0); };
  db_.Post();
  db_.Insert();
  db_.SetFieldAsString(0, "Beta");
  db_.SetFieldAsText(1, "second");
  db_.Post();
  EXPECT_EQ(db_.ItemCount(), 2);
  std::string raw;
  db_.FindKey("Beta");
  db_.GetItem(raw);
  // Each field is a 4-byte little-endian length followed by its bytes, in field order: 4 + 4 + 4 +
  // 6 = 18 bytes here.
  EXPECT_EQ(raw, Bytes({4, 0, 0, 0}) + "Beta" + Bytes({6, 0, 0, 0}) + "second");
  // Editing with a changed key leaves the old key.
  db_.First();
  EXPECT_EQ(db_.FieldText(0), "Alpha");
  EXPECT_EQ(db_.FieldText(1), "");
  db_.Edit();
  db_.SetFieldAsString(0, "Gamma");
  db_.Post();
  // Still two, not three: the edited item moved from Alpha to Gamma.
  EXPECT_EQ(db_.ItemCount(), 2);
  EXPECT_FALSE(db_.FindKey("Alpha"));
  // Cancel undoes unsaved changes.
  db_.First();
  db_.Edit();
  db_.SetFieldAsText(1, "changed");
  db_.Cancel();
  // Beta is now the first item, since Gamma sorts after it, so the text restored is Beta's.
  EXPECT_EQ(db_.FieldText(1), "second");
  EXPECT_FALSE(db_.Editing());
  // Saved and read back as a reader would.
  db_.SetFileName("");
  TQDBItem reader;
  reader.SetReadOnly(true);
  reader.SetFileName(Path("i.qdb"));
  reader.LoadFieldDefs();
  std::string names;
  // Eof already holds while the last item is current, so it is tested after the item is read; as
  // the loop condition it would lose Gamma.
  for (reader.First();; reader.Next()) {
    names += reader.FieldText(reader.FieldIndex("name")) + ";";
    if (reader.Eof()) break;
  }
  EXPECT_EQ(names, "Beta;Gamma;");
}

TEST_F(QDBItemTest, ShortItemIsAStreamReadError) {
  Define("QF.1", TQDBAuthor::FieldDefinition(ftText, "a"));
  Define("QF.2", TQDBAuthor::FieldDefinition(ftText, "b"));
  db_.LoadFieldDefs();
  // The second length promises 9 bytes but only 5 follow. AddItem takes the bytes as they are, and
  // the mismatch shows when First loads the fields.
  db_.AddItem(Bytes({1, 0, 0, 0}) + "x" + Bytes({9, 0, 0, 0}) + "short", "k");
  EXPECT_THROW(db_.First(), EQDBItemError);
  // The failed load still left the cursor on the item, so it can be replaced. Both lengths now
  // fit, and bytes after the last field are ignored.
  db_.ChangeItem(Bytes({1, 0, 0, 0}) + "x" + Bytes({0, 0, 0, 0}) + "ignored tail");
  db_.First();
  EXPECT_EQ(db_.FieldText(0), "x");
  EXPECT_EQ(db_.FieldText(1), "");
}

TEST_F(QDBItemTest, OperationsWithoutAFileDoNothing) {
  TQDBItem closed;
  closed.AddField("x", ftText);
  closed.FieldStream(0) = "kept";
  closed.First();
  closed.Delete();
  closed.Edit();
  // No OnKey handler is set, yet nothing is thrown without a file, and the edit stays open until
  // Cancel.
  closed.Post();
  EXPECT_EQ(closed.FieldAsText(0), "kept");
  EXPECT_TRUE(closed.Editing());
  closed.Cancel();
  EXPECT_FALSE(closed.Editing());
  // Insert clears the field values even with no file to store them in.
  closed.Insert();
  EXPECT_EQ(closed.FieldAsText(0), "");
}

// The separator matches as a whole string, so "\r\n" is one break. With empty pieces allowed, n
// separators give n + 1 pieces: "a,b," has two and gives three.
TEST(TBrkApartTest, Splitting) {
  struct Case {
    const char* text;
    const char* sep;
    bool allow_empty;
    std::vector<std::string> pieces;
  } cases[] = {
      {"a,,b", ",", false, {"a", "b"}},
      {"a,,b", ",", true, {"a", "", "b"}},
      {"a,b,", ",", false, {"a", "b"}},
      {"a,b,", ",", true, {"a", "b", ""}},
      {"l1\r\nl2\r\n", "\r\n", false, {"l1", "l2"}},
      {"no separator", ",", false, {"no separator"}},
      {"x,y", "", false, {"x,y"}},
      {"", ",", false, {}},
      {"", ",", true, {""}},
  };
  for (const Case& c : cases) {
    TBrkApart b;
    // BreakApart must replace what the list held, not append to it.
    b.SetStringList({"stale"});
    b.SetBaseString(c.text);
    b.SetBreakString(c.sep);
    b.SetAllowEmptyString(c.allow_empty);
    b.BreakApart();
    EXPECT_EQ(b.StringList(), c.pieces) << "'" << c.text << "' at '" << c.sep << "'";
  }
}
