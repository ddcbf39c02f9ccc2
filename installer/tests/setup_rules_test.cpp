// KSV2000.EXE's decisions: where its own arguments begin (the launcher starts it unquoted, from a
// folder that may hold blanks), which options make it silent, and the msiexec command line.
#include "setup_rules.h"

#include <string>

#include "gtest/gtest.h"

using namespace setup;

TEST(SetupArguments, ProgramNameSkippedHoweverItWasWritten) {
  const std::string module = "E:\\Product Disc\\KSV2000.EXE";
  struct Case {
    const char* command_line;
    const char* arguments;
  } cases[] = {
      // As the launcher starts it: the full path, unquoted, blanks and all.
      {"E:\\Product Disc\\KSV2000.EXE", ""},
      {"e:\\product disc\\ksv2000.exe /qn", "/qn"},
      {"  E:\\Product Disc\\KSV2000.EXE\t/qn /l*v \"C:\\a b.log\"  ", "/qn /l*v \"C:\\a b.log\""},
      // Quoted, or by another name (a short name): the quoted or the first word.
      {"\"E:\\Product Disc\\KSV2000.EXE\" /qb", "/qb"},
      {"\"E:\\Product Disc\\KSV2000.EXE\"/qb", "/qb"},
      {"E:\\PRODUC~1\\KSV2000.EXE /qn", "/qn"},
      {"KSV2000 /qn", "/qn"},
      {"\"unterminated /qn", ""},
      // A longer name that merely starts like the module's path is not the module's path.
      {"E:\\Product Disc\\KSV2000.EXE.bak /qn", "Disc\\KSV2000.EXE.bak /qn"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ArgumentsAfterProgram(c.command_line, module), c.arguments) << c.command_line;
  // Without a module path (not found) the first word is skipped.
  EXPECT_EQ(ArgumentsAfterProgram("KSV2000.EXE /qn", ""), "/qn");
}

TEST(SetupArguments, FolderAndCommandLine) {
  EXPECT_EQ(FolderOf("E:\\Product Disc\\KSV2000.EXE"), "E:\\Product Disc\\");
  EXPECT_EQ(FolderOf("E:\\KSV2000.EXE"), "E:\\");
  EXPECT_EQ(FolderOf("KSV2000.EXE"), "");
  EXPECT_EQ(MsiexecCommandLine("C:\\WINDOWS\\SYSTEM\\msiexec.exe", "E:\\Product Disc\\FENDRAL.MSI",
                               "  /qn  "),
            "\"C:\\WINDOWS\\SYSTEM\\msiexec.exe\" /i \"E:\\Product Disc\\FENDRAL.MSI\" /qn");
  EXPECT_EQ(MsiexecCommandLine("m.exe", "p.msi", ""), "\"m.exe\" /i \"p.msi\"");
}

TEST(SetupArguments, QuietOptionsAndResults) {
  struct Case {
    const char* options;
    bool quiet;
  } cases[] = {
      {"", false},           {"/qn", true},  {"/QB /l*v x.log", true}, {"-q", true},
      {"/l*v C:\\q\\qn.log", false},  // in a path, not a word of its own
      {"/l*v \"C:\\x /q\\y.log\"", false},  // inside quotes
      {"INSTALLDIR=C:\\q /passive", false},  {"/norestart /qn", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsQuiet(c.options), c.quiet) << c.options;
  for (unsigned long code : {0ul, 1602ul, 1641ul, 3010ul}) EXPECT_TRUE(IsQuietResult(code)) << code;
  for (unsigned long code : {1ul, 1603ul, 1618ul, 1638ul}) EXPECT_FALSE(IsQuietResult(code)) << code;
}
