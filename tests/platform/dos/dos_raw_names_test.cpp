// Host names in raw Shift-JIS bytes, as PC-98 archives unpack: searches
// show them under their Japanese names, and every DOS path that names them
// reaches the raw host entry (open, change directory, the start directory).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "support/temp_drives.h"

namespace {

using Names = std::vector<std::string>;

// かめ.lg, つる.lg, ｶｴﾙ.lg and the directory 図形 holding 三角.lg, all in raw
// Shift-JIS; かめ.lg once more in UTF-8; café.lg in Latin-1, which is neither.
const std::string RAW_KAME = "\x82\xa9\x82\xdf.lg";
const std::string UTF8_KAME = "かめ.lg";
const std::string RAW_TSURU = "\x82\xc2\x82\xe9.lg";
const std::string RAW_KAERU = "\xb6\xb4\xd9.lg";
const std::string LATIN1_CAFE = "caf\xe9.lg";
const std::string RAW_ZUKEI = "\x90\x7d\x8c\x60";
const std::string RAW_SANKAKU = "\x8e\x4f\x8a\x70.lg";

// The same names as DOS shows them (Shift-JIS).
const std::string KAME_1 = "\x82\xa9\x82\xdf~1.LG";
const std::string KAME_2 = "\x82\xa9\x82\xdf~2.LG";
const std::string TSURU = "\x82\xc2\x82\xe9.LG";
const std::string KAERU = "\xb6\xb4\xd9.LG";
const std::string ZUKEI = RAW_ZUKEI;
const std::string SANKAKU = "\x8e\x4f\x8a\x70.LG";

Names search(const std::string& pattern, uint8_t mask) {
  Names found;
  DosFindRecord record;
  for (int result = dos_find_first(pattern.c_str(), mask, &record); result == 0; result = dos_find_next(&record)) {
    found.emplace_back(record.name);
  }
  return found;
}

std::string read_all(const std::string& path) {
  DosFile* file = dos_open(path.c_str(), "r");
  if (file == nullptr) return "<no file>";
  std::string text;
  char line[128];
  while (dos_read_line(line, sizeof line, file) != nullptr) text += line;
  EXPECT_EQ(dos_close(file), 0);
  return text;
}

bool write_file(const std::string& path, const std::string& text) {
  DosFile* file = dos_open(path.c_str(), "w");
  if (file == nullptr) return false;
  const bool written = dos_write(file, text.c_str()) >= 0;
  return dos_close(file) == 0 && written;
}

std::string current_directory() {
  char out[65] = {};
  if (dos_get_current_directory(0, out) != 0) return "<invalid>";
  return out;
}

class DosRawNames : public ::testing::Test {
 protected:
  void SetUp() override {
    drives.file("A/LOGO/" + RAW_KAME, "raw kame");
    drives.file("A/LOGO/" + UTF8_KAME, "utf-8 kame");
    drives.file("A/LOGO/" + RAW_TSURU, "raw tsuru");
    drives.file("A/LOGO/" + RAW_KAERU, "raw kaeru");
    drives.file("A/LOGO/" + LATIN1_CAFE, "latin-1 cafe");
    drives.file("A/LOGO/" + RAW_ZUKEI + "/" + RAW_SANKAKU, "raw sankaku");
    drives.map('A', "A");
  }
  TempDrives drives;
};

TEST_F(DosRawNames, SearchesShowTheShiftJisNamesInByteOrder) {
  ASSERT_TRUE(drives.start("A/LOGO"));
  const struct {
    const char* what;
    std::string pattern;
    uint8_t mask;
    Names expected;
  } rows[] = {
      // The twins are told apart in byte order of their host names: the raw
      // bytes 82h come before the UTF-8 E3h.
      {"files", "*.lg", 0x00, {"CAF~1.LG", KAME_1, KAME_2, TSURU, KAERU}},
      {"the directory", "*", 0x10, {".", "..", ZUKEI}},
      {"inside the directory", ZUKEI + "\\*.lg", 0x00, {SANKAKU}},
      {"a Japanese template", "\x82\xc2??.lg", 0x00, {TSURU}},
      {"a half-width katakana template", "\xb6*.*", 0x00, {KAERU}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(search(row.pattern, row.mask), row.expected);
  }
}

TEST_F(DosRawNames, EachDosNameOpensItsOwnHostFile) {
  ASSERT_TRUE(drives.start("A/LOGO"));
  const struct {
    const char* what;
    std::string path;
    const char* content;
  } rows[] = {
      {"raw twin", KAME_1, "raw kame"},
      {"UTF-8 twin", KAME_2, "utf-8 kame"},
      {"raw name", TSURU, "raw tsuru"},
      {"raw name typed in lower case", "a:\\logo\\\x82\xc2\x82\xe9.lg", "raw tsuru"},
      {"raw half-width katakana", KAERU, "raw kaeru"},
      {"neither encoding, by its alias", "CAF~1.LG", "latin-1 cafe"},
      {"through a raw directory", "A:\\LOGO\\" + ZUKEI + "\\" + SANKAKU, "raw sankaku"},
      {"through a raw directory, forward slashes", "/logo/" + ZUKEI + "/" + SANKAKU, "raw sankaku"},
      {"the twins have no name of their own", "\x82\xa9\x82\xdf.LG", "<no file>"},
      // A lead byte before the dot swallows it: the name has no extension
      // and a base no host name gives.
      {"a lead byte before the dot", "\x82.\xc2\x82\xe9.lg", "<no file>"},
      {"a lead byte before the dot, in a directory", "\xc7\xe9.Xw$\xff&\\" + SANKAKU, "<no file>"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(read_all(row.path), row.content);
  }
}

TEST_F(DosRawNames, ChangeDirectoryIntoARawDirectory) {
  ASSERT_TRUE(drives.start("A/LOGO"));
  ASSERT_EQ(dos_change_directory(ZUKEI.c_str()), 0);
  EXPECT_EQ(current_directory(), "LOGO\\" + ZUKEI);
  EXPECT_EQ(read_all(SANKAKU), "raw sankaku");
  EXPECT_EQ(search("*.lg", 0x00), Names{SANKAKU});
  ASSERT_EQ(dos_change_directory(".."), 0);
  EXPECT_EQ(current_directory(), "LOGO");
}

TEST_F(DosRawNames, AStartDirectoryWithARawNameIsReached) {
  ASSERT_TRUE(drives.start("A/LOGO/" + RAW_ZUKEI));
  EXPECT_EQ(current_directory(), "LOGO\\" + ZUKEI);
  EXPECT_EQ(read_all(SANKAKU), "raw sankaku");
}

// A raw entry is rewritten in place, under its raw name; a file that did not
// exist is made with a UTF-8 host name, as every new file is.
TEST_F(DosRawNames, WritesKeepRawEntriesAndNameNewFilesInUtf8) {
  ASSERT_TRUE(drives.start("A/LOGO/" + RAW_ZUKEI));
  EXPECT_TRUE(write_file(SANKAKU, "new sankaku\n"));
  EXPECT_TRUE(write_file("TEMP.$$$", ";0\n"));
  EXPECT_TRUE(write_file("\x8e\x6c\x8a\x70.LG", "shikaku\n"));  // 四角.LG typed in Shift-JIS
  EXPECT_EQ(drives.list("A/LOGO/" + RAW_ZUKEI), (Names{"TEMP.$$$", RAW_SANKAKU, "四角.LG"}));
  EXPECT_EQ(drives.read("A/LOGO/" + RAW_ZUKEI + "/" + RAW_SANKAKU), "new sankaku\r\n");
  EXPECT_EQ(drives.read("A/LOGO/" + RAW_ZUKEI + "/TEMP.$$$"), ";0\r\n");
  EXPECT_EQ(search("*.*", 0x00), (Names{"TEMP.$$$", "\x8e\x4f\x8a\x70.LG", "\x8e\x6c\x8a\x70.LG"}));
}

}  // namespace
