// A fresh folder of its own for each test of the file layer, removed with what it holds.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "platform/dir_walk.h"
#include "platform/files.h"

class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The temporary file serves only for its unique name: it is removed again, and the folder
    // takes that name with ".d" added.
    const std::string base = platform::MakeTempFile(platform::TempDirectory(), "rot");
    ASSERT_FALSE(base.empty());
    platform::RemoveFile(base);
    dir_ = base + ".d";
    ASSERT_TRUE(std::filesystem::create_directory(dir_)) << dir_;
  }
  void TearDown() override {
    // Plain files go through the platform's own call first; remove_all then takes what is left,
    // and its errors do not fail the test.
    for (const std::string& name : Names()) platform::RemoveFile(Path(name));
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);  // folders a test made, too
  }
  std::string Path(const std::string& name) const { return dir_ + platform::kPathSeparator + name; }
  // A failed assertion leaves only this helper, not the test that called it, though the test is
  // still marked as failed.
  void Write(const std::string& name, const std::string& text) {
    std::FILE* f = platform::OpenFile(Path(name), "wb", false);
    ASSERT_NE(f, nullptr) << name;
    ASSERT_TRUE(platform::WriteAll(f, text.data(), text.size()).ok());
    ASSERT_TRUE(platform::CloseFile(f).ok());
  }
  // A file that cannot be opened reads as empty text, so check Names() where the difference
  // matters.
  std::string Read(const std::string& name) const {
    std::string text;
    if (std::FILE* f = platform::OpenFile(Path(name), "rb", false)) {
      char buf[256];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
      std::fclose(f);
    }
    return text;
  }
  // Lists plain files only, in a set, so comparisons do not depend on directory order.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    uint32_t error = 0;
    platform::DirList list = platform::DirList::Open(dir_, &error);
    platform::DirEntry e;
    while (list.Next(&e))
      if (e.kind == platform::EntryKind::kFile) names.insert(e.name);
    return names;
  }
  std::string dir_;
};
