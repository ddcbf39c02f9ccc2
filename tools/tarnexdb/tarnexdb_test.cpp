/*
 * Tests the definitions tool's library from source text to a file loaded by the scanner. The first
 * group parses, formats and checks text in memory, through two helpers that expect parsing to
 * succeed or to fail. The second writes a model to a real file, reads it back and loads it with
 * the scanner's own loader, once for each pairing of password and compression. One sample source
 * feeds both groups, so a change to it alters expected values in several tests, line numbers
 * included.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "definitions_file.h"
#include "definitions_source.h"
#include "scan/load_database.h"

namespace tarnexdb {
namespace {

// Uses EXPECT because gtest's ASSERT macros need a function that returns void. After a failure the
// caller therefore goes on with whatever was parsed.
TDefinitionsSource Parse(const std::string& text) {
  TDefinitionsSource src;
  std::vector<std::string> errors;
  EXPECT_TRUE(ParseDefinitionsSource(text, &src, &errors)) << ::testing::PrintToString(errors);
  return src;
}

std::vector<std::string> Errors(const std::string& text) {
  TDefinitionsSource src;
  std::vector<std::string> errors;
  EXPECT_FALSE(ParseDefinitionsSource(text, &src, &errors)) << text;
  return errors;
}

const char kSource[] =
    "# comment\r\n"
    "[header]\r\n"
    "version = 3.1\r\n"
    "  created=2002-01-01   \r\n"
    "modified = \r\n"
    "\n"
    "[trojan]\n"
    "name = Demo.One\n"
    "created = c\n"
    "modified = m\n"
    "description = text with # and = and \"quotes\" inside\n"
    "fingerprint = AB7E39CF071E7EB3C54BBD95DF8EE9FE\n"
    "cleaner = 2,-,HKLM\\Software\\Run\n"
    "cleaner = 5,%windir%a.ini,%windir%b.ini\n"
    "exception = \" padded \"\n"
    "exception = two.dll\n";

TEST(DefinitionsSource, ReadsFieldsAndJoinsLineListsWithCrLf) {
  const TDefinitionsSource src = Parse(kSource);
  EXPECT_EQ(src.version, "3.1");
  EXPECT_EQ(src.created, "2002-01-01");
  // An empty value is accepted, whereas leaving the key out is an error, as the "[header] has no
  // modified" case shows.
  EXPECT_EQ(src.modified, "");
  ASSERT_EQ(src.trojans.size(), 1u);
  const TTrojanSource& t = src.trojans[0];
  EXPECT_EQ(t.name, "Demo.One");
  EXPECT_EQ(t.description, "text with # and = and \"quotes\" inside");
  EXPECT_EQ(t.fingerprints, "AB7E39CF071E7EB3C54BBD95DF8EE9FE");
  EXPECT_EQ(t.cleaners, "2,-,HKLM\\Software\\Run\r\n5,%windir%a.ini,%windir%b.ini");
  // Quotes keep the blanks around "padded", while those around the unquoted created date above
  // were dropped.
  EXPECT_EQ(t.exceptions, " padded \r\ntwo.dll");
  EXPECT_EQ(t.line, 7);
}

TEST(DefinitionsSource, FormatIsCanonicalAndParsesBackToTheSameFields) {
  TDefinitionsSource odd;
  odd.version = "\"quoted\" start";
  odd.created = " lead";
  odd.modified = "tab\tinside";
  TTrojanSource t;
  t.name = "Back\\slash";
  t.description = "line one\r\nline two";
  t.fingerprints = "A\r\n\r\nB\r\n";  // blank line and trailing CR LF: kept as one text
  t.cleaners = "1,x\r\n3,HKCU\\K";
  t.exceptions = "bare\nlf";
  // The second trojan has only empty fields. They must still be written out, since the parser
  // refuses a section that lacks a key such as created.
  odd.trojans = {t, TTrojanSource()};

  const std::string text = FormatDefinitionsSource(odd);
  const TDefinitionsSource back = Parse(text);
  EXPECT_EQ(back.version, odd.version);
  EXPECT_EQ(back.created, odd.created);
  EXPECT_EQ(back.modified, odd.modified);
  ASSERT_EQ(back.trojans.size(), 2u);
  // The line member is left out on purpose: it is 0 in the model built by hand and a real position
  // in the parsed one.
  for (size_t i = 0; i < 2; ++i) {
    const TTrojanSource& a = odd.trojans[i];
    const TTrojanSource& b = back.trojans[i];
    EXPECT_EQ(b.name, a.name);
    EXPECT_EQ(b.description, a.description);
    EXPECT_EQ(b.fingerprints, a.fingerprints);
    EXPECT_EQ(b.cleaners, a.cleaners);
    EXPECT_EQ(b.exceptions, a.exceptions);
  }
  EXPECT_EQ(FormatDefinitionsSource(back), text);
  EXPECT_NE(text.find("cleaner = 3,HKCU\\K\n"), std::string::npos) << text;  // paths stay plain
  // A list with a blank line and a trailing CR LF is written as one escaped text under the plural
  // key, while the regular cleaner list above gets one line per entry.
  EXPECT_NE(text.find("fingerprints = \"A\\r\\n\\r\\nB\\r\\n\"\n"), std::string::npos) << text;
}

// A missing key is reported at its section's line, a repeated one at the line of the second. The
// empty source has no line to name.
TEST(DefinitionsSource, MistakesAreReportedWithTheirLine) {
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"[trojan]\nname=x\n", "line 1: [trojan] before [header]"},
      {"version = 1\n", "line 1: a value outside [header] or [trojan]"},
      {"[header]\nversion=1\ncreated=2\n", "line 1: [header] has no modified"},
      {"[header]\nversion=1\ncreated=2\nmodified=3\n[trojan]\nname=a\n",
       "line 5: [trojan] has no created"},
      {"[header]\nversion=1\nversion=2\n", "line 3: second version"},
      {"[header]\nversion\n", "line 2: expected key = value"},
      {"[header]\ncolour = red\n", "line 2: unknown key colour"},
      {"[headers]\n", "line 1: unknown section [headers]"},
      {"[header]\nversion = \"open\n", "line 2: quoted value has no closing quote"},
      {"[header]\nversion = \"a\" b\n", "line 2: text after the closing quote"},
      {"[header]\nversion = \"\\q\"\n", "line 2: unknown escape \\q"},
      {"[header]\nversion = \"\\x4\"\n", "line 2: \\x needs two hexadecimal digits"},
      {"", "the source has no [header]"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> errors = Errors(c.text);
    // The message must match in full, but others may accompany it: a header cut short to show one
    // mistake can also lack keys.
    EXPECT_NE(std::find(errors.begin(), errors.end(), c.error), errors.end())
        << c.text << "\ngot: " << ::testing::PrintToString(errors);
  }
}

TEST(DefinitionsSource, CheckRefusesWhatTheScannerCannotUse) {
  TDefinitionsSource src = Parse(kSource);
  std::vector<std::string> errors;
  EXPECT_TRUE(CheckDefinitions(src, &errors)) << ::testing::PrintToString(errors);

  src.trojans[0].cleaners += "\r\n3";
  src.trojans[0].fingerprints += "\r\nab7e39cf071e7eb3c54bbd95df8ee9fe";
  // Built with a count because appending the literal "\0" would add nothing: it reads as an empty
  // C string.
  src.trojans[0].name += std::string(1, '\0');
  EXPECT_FALSE(CheckDefinitions(src, &errors));
  // The first check left the list empty, so these three all come from the second. They arrive as
  // name, fingerprint, cleaner, not in the order the mistakes were made above.
  ASSERT_EQ(errors.size(), 3u) << ::testing::PrintToString(errors);
  EXPECT_NE(errors[0].find("zero byte"), std::string::npos);
  EXPECT_NE(errors[1].find("is not 32 upper-case hexadecimal digits"), std::string::npos);
  EXPECT_EQ(errors[2].find("line 7: trojan Demo.One"), 0u) << errors[2];
  EXPECT_NE(errors[2].find("cleaner line \"3\" has no argument"), std::string::npos);
}

class DefinitionsFileTest : public ::testing::TestWithParam<std::tuple<const char*, bool>> {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // A parameterised test's name ends in "/0", "/1" and so on; the slash would otherwise split
    // the directory name in two.
    std::replace(name.begin(), name.end(), '/', '-');
    dir_ = std::filesystem::temp_directory_path() /
           ("tarnexdb-test-" + std::to_string(::time(nullptr)) + "-" + name);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    // The overload with an error code does not throw, so a failed clean-up does not fail the test.
    std::filesystem::remove_all(dir_, ec);
  }
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
};

TEST_P(DefinitionsFileTest, WrittenFileReadsBackAndLoadsLikeTheScanner) {
  const char* password = std::get<0>(GetParam());
  const bool compress = std::get<1>(GetParam());
  TDefinitionsSource src = Parse(kSource);
  TTrojanSource second;
  second.name = "Demo.Two";
  second.description = "-";
  second.fingerprints = "00000000000000000000000000000001\r\nAB7E39CF071E7EB3C54BBD95DF8EE9FE";
  second.cleaners = "1,-";
  src.trojans.push_back(second);
  // Many trojans: key order must still be source order (ten and more digits' worth).
  for (int i = 0; i < 12; ++i) {
    TTrojanSource t;
    t.name = "Filler" + std::to_string(i);
    src.trojans.push_back(t);
  }

  const std::string db = Path("defs.cdb");
  std::string why;
  ASSERT_TRUE(WriteDefinitionsFile(src, db, password, compress, &why)) << why;
  EXPECT_FALSE(std::filesystem::exists(db + ".new"));

  TDefinitionsSource back;
  ASSERT_TRUE(ReadDefinitionsFile(db, password, &back, &why)) << why;
  // Compared as canonical text, which covers the fields but not the line members, set here only
  // for the parsed trojan.
  EXPECT_EQ(FormatDefinitionsSource(back), FormatDefinitionsSource(src));

  tarnex::TEngineState state;
  state.dbfilename = db;
  state.dbpassword = password;
  state.windir = "C:\\WIN\\";
  state.options.logoptions.log = false;
  ASSERT_TRUE(tarnex::LoadDatabase(state, nullptr, &why)) << why;
  // The 3 is not the number of trojans, which is 14: fingerprints add up to 1 + 2 = 3, and
  // cleaners to 2 + 1 = 3. The date is blank like the sample's modified field, not its created
  // one.
  EXPECT_EQ(state.databaseinfo, "Database v3.1, dated , 3 trojan definitions.");
  ASSERT_EQ(state.trojans.count, 14);
  EXPECT_EQ(state.trojans.trojan[1].name, "Demo.Two");
  // Two trojans come before the fillers, so Filler11 belongs at 2 + 11 = 13. Keys sorted as plain
  // unpadded numbers would put 10 before 2 and move it.
  EXPECT_EQ(state.trojans.trojan[13].name, "Filler11");
  // %windir% is replaced as it stands with no separator added, so windir has to end in a
  // backslash.
  EXPECT_EQ(state.trojans.trojan[0].cleaners[1].primary, "C:\\WIN\\a.ini");
  EXPECT_EQ(state.exceptlist, (std::vector<std::string>{" padded ", "two.dll"}));
}

// Three passwords times two compression settings make six runs.
INSTANTIATE_TEST_SUITE_P(PasswordAndCompression, DefinitionsFileTest,
                         ::testing::Combine(::testing::Values("morvitash", "other", ""),
                                            ::testing::Bool()));

TEST(DefinitionsFile, ReadingAMissingFileCreatesNothing) {
  const std::string path =
      (std::filesystem::temp_directory_path() / "tarnexdb-no-such-file.cdb").string();
  // Clears what an earlier failed run may have left; a file that is not there is no error.
  std::filesystem::remove(path);
  TDefinitionsSource src;
  std::string why;
  EXPECT_FALSE(ReadDefinitionsFile(path, "morvitash", &src, &why));
  EXPECT_EQ(why, "no such file: " + path);
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace tarnexdb
