// Directories named from outside (the directory argument, PIKOTLIB): a DOS
// path keeps its meaning; an absolute host path inside a drive stands for
// its DOS path; the rest are told apart for the messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/outside_directories.h"
#include "support/temp_drives.h"

namespace {

// The host name that DOS matches an element to, as it cuts it: 8 bytes of
// base, 3 of extension; empty when DOS would refuse the element.
std::string dos_cut(const std::string& element) {
  const size_t dot = element.find('.');
  if (element.empty() || (dot != std::string::npos && element.find('.', dot + 1) != std::string::npos)) return "";
  if (element.find_first_of(" \"/\\[]:|<>+=;,*?") != std::string::npos) return "";
  const std::string base = element.substr(0, std::min<size_t>(dot, 8));
  if (dot == std::string::npos) return base;
  return base + "." + element.substr(dot + 1, 3);
}

// A: (the current drive) and B:, with C: a drive inside B's tree; a host
// directory outside them all; links in and out; a chain 63 bytes deep.
class OutsideDirectories : public ::testing::Test {
 protected:
  void SetUp() override {
    drives.dir("A");
    drives.dir("B/week1");
    drives.dir("B/week2");
    drives.dir("B/Week One");
    drives.file("B/kame.lg");
    drives.dir("B/inner/work");
    drives.dir("outside");
    drives.file("outside/f.txt");
    drives.link("B/out", "../outside");
    drives.link("B/w1", "week1");
    deep = "B";
    for (int level = 0; level < 6; ++level) deep += "/d1234567";
    deep += "/abcde.fgh";  // 6 x 9 + 9 = 63 bytes after "B:\"
    drives.dir(deep + "/x");
    // B/week2 is also a DOS path on A: the host path read with DOS's cuts
    // (and so are the directories above it).
    replica = "A";
    const std::string host = drives.host("B/week2");
    for (size_t at = 1; at < host.size();) {
      const size_t end = std::min(host.find('/', at), host.size());
      const std::string cut = dos_cut(host.substr(at, end - at));
      if (cut.empty()) {
        replica.clear();
        break;
      }
      replica += "/" + cut;
      at = end + 1;
    }
    if (!replica.empty()) drives.dir(replica);
    drives.map('A', "A");
    drives.map('B', "B");
    drives.map('C', "B/inner");
    drives.start("A");
  }

  TempDrives drives;
  std::string deep;
  std::string replica;  // empty when the tree's own path cannot be a DOS path
};

TEST_F(OutsideDirectories, HostPathsInsideADriveStandForTheirDosPaths) {
  struct Row {
    const char* name;
    std::string host;  // the value as the host gives it
    bool has_sjis;     // its Shift-JIS form is the same bytes; else it has none
    OutsideDirectory kind;
    const char* dos_path;  // for OutsideDirectory::host
  };
  const std::string deep_dos = "B:\\D1234567\\D1234567\\D1234567\\D1234567\\D1234567\\D1234567\\ABCDE.FGH";
  const std::vector<Row> rows = {
      {"a directory inside a drive", drives.host("B/week1"), true, OutsideDirectory::host, "B:\\WEEK1"},
      {"with a closing slash", drives.host("B/week1/"), true, OutsideDirectory::host, "B:\\WEEK1"},
      {"a drive's root", drives.host("B/inner"), true, OutsideDirectory::host, "C:\\"},
      {"aliases applied", drives.host("B/Week One"), true, OutsideDirectory::host, "B:\\WEEKON~1"},
      {"without a Shift-JIS form", drives.host("B/Week One"), false, OutsideDirectory::host, "B:\\WEEKON~1"},
      {"the deepest root wins", drives.host("B/inner/work"), true, OutsideDirectory::host, "C:\\WORK"},
      {"a link inside the drive", drives.host("B/w1"), true, OutsideDirectory::host, "B:\\WEEK1"},
      {"63 bytes after the drive", drives.host(deep), true, OutsideDirectory::host, deep_dos.c_str()},
      {"past 63 bytes", drives.host(deep + "/x"), true, OutsideDirectory::too_deep, ""},
      {"a DOS path", "B:\\WEEK1", true, OutsideDirectory::dos, ""},
      {"a DOS path with slashes and a closing one", "b:/week1/", true, OutsideDirectory::dos, ""},
      {"a drive alone", "B:", true, OutsideDirectory::dos, ""},
      {"a DOS path on no drive", "Z:\\LIB", true, OutsideDirectory::missing, ""},
      {"a DOS path that names nothing", "B:\\NONE", true, OutsideDirectory::missing, ""},
      {"outside every drive", drives.host("outside"), true, OutsideDirectory::outside_drives, ""},
      {"a file outside every drive", drives.host("outside/f.txt"), true, OutsideDirectory::outside_drives, ""},
      {"a link that leads out", drives.host("B/out"), true, OutsideDirectory::outside_drives, ""},
      {"not a directory", drives.host("B/kame.lg"), true, OutsideDirectory::not_a_directory, ""},
      {"names nothing on the host", drives.host("B/none"), true, OutsideDirectory::missing, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string dos_path;
    EXPECT_EQ(resolve_outside_directory(row.host.c_str(), row.has_sjis ? row.host.c_str() : nullptr, &dos_path),
              row.kind);
    if (row.kind == OutsideDirectory::host) {
      EXPECT_EQ(dos_path, row.dos_path);
    }
  }
}

TEST_F(OutsideDirectories, ADosPathThatAlsoExistsKeepsItsDosMeaning) {
  if (replica.empty()) GTEST_SKIP() << "the tree's path " << drives.root() << " cannot be read as a DOS path";
  const std::string host = drives.host("B/week2");
  std::string dos_path;
  EXPECT_EQ(resolve_outside_directory(host.c_str(), host.c_str(), &dos_path), OutsideDirectory::dos);
  // Without a Shift-JIS form it has no DOS meaning.
  EXPECT_EQ(resolve_outside_directory(host.c_str(), nullptr, &dos_path), OutsideDirectory::host);
  EXPECT_EQ(dos_path, "B:\\WEEK2");
}

TEST_F(OutsideDirectories, MessagesNameTheValueAndForOutsideTheDrives) {
  const std::string outside = outside_directory_problem("PIKOTLIB=/srv/lib", OutsideDirectory::outside_drives);
  EXPECT_EQ(outside.rfind("PIKOTLIB=/srv/lib lies outside every drive (A: is " + drives.host("A") + ", B: is " +
                              drives.host("B") + ", C: is " + drives.host("B/inner") + ")",
                          0),
            0u)
      << outside;
  EXPECT_NE(outside.find("PIKOSEL_DRIVE_X"), std::string::npos) << outside;
  EXPECT_EQ(outside_directory_problem("x", OutsideDirectory::not_a_directory), "x is not a directory");
  EXPECT_EQ(outside_directory_problem("x", OutsideDirectory::dos), "");
  EXPECT_EQ(outside_directory_problem("x", OutsideDirectory::host), "");
}

}  // namespace
