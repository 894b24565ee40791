// The alias numbers of a directory are part of what users and a stored
// TEMP.$$$ know: these rows pin them as the selector has always given them.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/dos_aliases.h"
#include "platform/dos/dos_names.h"

namespace {

// Checks the 8.3 aliases given to long host names in three ways: against fixed directories,
// against a run of 1,200 names, and against a plain reference numbering. The first two pass host
// names to dos_names_for and compare the result index by index, so it must keep the order of its
// input even though numbers are handed out in another order. The third skips host names and passes
// ready-made bases and extensions to dos_number_aliases. In each of them an alias fits eight bytes
// before the dot, and a longer number shortens the base.
struct AliasDirectory {
  const char* what;
  std::vector<std::pair<std::string, std::string>> names;  // host name, DOS name (Shift-JIS)
};

// An expected alias depends on the whole directory, so adding or renaming one host name can shift
// the numbers of its neighbours. In the first row abcdefgh10.txt gets ~2 because '0' sorts after
// the '.' of abcdefgh1.txt but before the '2' of abcdefgh2.txt. In the second, abcdexyz9.c finds
// ~10 to ~12 used on ABCDE and gets ~13.
const AliasDirectory alias_directories[] = {
    {"a number goes to names in host byte order, across cut bases that differ",
     {{"abcdefgh1.txt", "ABCDEF~1.TXT"},
      {"abcdefgh2.txt", "ABCDEF~3.TXT"},
      {"abcdefgh3.txt", "ABCDEF~4.TXT"},
      {"abcdefgh4.txt", "ABCDEF~5.TXT"},
      {"abcdefgh5.txt", "ABCDEF~6.TXT"},
      {"abcdefgh6.txt", "ABCDEF~7.TXT"},
      {"abcdefgh7.txt", "ABCDEF~8.TXT"},
      {"abcdefgh8.txt", "ABCDEF~9.TXT"},
      {"abcdefgh9.txt", "ABCDE~10.TXT"},
      {"abcdefgh10.txt", "ABCDEF~2.TXT"},
      {"abcdexyzw.txt", "ABCDEX~2.TXT"},
      {"abcdexyzv.txt", "ABCDEX~1.TXT"}}},
    {"two-digit numbers of two names meet on one shorter base",
     {{"abcdefgh0.c", "ABCDEF~1.C"}, {"abcdefgh1.c", "ABCDEF~2.C"}, {"abcdefgh10.c", "ABCDEF~3.C"},
      {"abcdefgh2.c", "ABCDEF~4.C"}, {"abcdefgh3.c", "ABCDEF~5.C"}, {"abcdefgh4.c", "ABCDEF~6.C"},
      {"abcdefgh5.c", "ABCDEF~7.C"}, {"abcdefgh6.c", "ABCDEF~8.C"}, {"abcdefgh7.c", "ABCDEF~9.C"},
      {"abcdefgh8.c", "ABCDE~10.C"}, {"abcdefgh9.c", "ABCDE~11.C"}, {"abcdexyz0.c", "ABCDEX~1.C"},
      {"abcdexyz1.c", "ABCDEX~2.C"}, {"abcdexyz2.c", "ABCDEX~3.C"}, {"abcdexyz3.c", "ABCDEX~4.C"},
      {"abcdexyz4.c", "ABCDEX~5.C"}, {"abcdexyz5.c", "ABCDEX~6.C"}, {"abcdexyz6.c", "ABCDEX~7.C"},
      {"abcdexyz7.c", "ABCDEX~8.C"}, {"abcdexyz8.c", "ABCDEX~9.C"}, {"abcdexyz9.c", "ABCDE~13.C"},
      {"abcde~12.c", "ABCDE~12.C"}}},
    {"camera names: taken names are skipped, each extension counts apart",
     {{"IMG_20230101_00001.JPG", "IMG_20~1.JPG"},
      {"IMG_20230101_00002.JPG", "IMG_20~3.JPG"},
      {"IMG_20230101_00003.jpg", "IMG_20~4.JPG"},
      {"img_20~2.jpg", "IMG_20~2.JPG"},
      {"IMG_20230101_00004.JPEG", "IMG_20~1.JPE"},
      {"IMG_20230101_00005", "IMG_20~1"},
      {"PANO_20230101_1.JPG", "PANO_2~2.JPG"},
      {"Pano_20230101_2.jpg", "PANO_2~3.JPG"},
      {"pano_2~1.jpg", "PANO_2~1.JPG"}}},
    {"a base is never cut inside a double-byte character",
     {{"あいうえおか.txt", "\x82\xa0\x82\xa2\x82\xa4~1.TXT"},
      {"あいうえおき.txt", "\x82\xa0\x82\xa2\x82\xa4~2.TXT"},
      {"あいうえおく.txt", "\x82\xa0\x82\xa2\x82\xa4~3.TXT"},
      {"aあいうえお.txt", "A\x82\xa0\x82\xa2~1.TXT"}}},
    {"a double-byte character across byte 6 stays out of the base at every width",
     {{"abcdeか0x.txt", "ABCDE~1.TXT"},
      {"abcdeか1x.txt", "ABCDE~2.TXT"},
      {"abcdeか2x.txt", "ABCDE~3.TXT"},
      {"abcdeか3x.txt", "ABCDE~4.TXT"},
      {"abcdeか4x.txt", "ABCDE~5.TXT"},
      {"abcdeか5x.txt", "ABCDE~6.TXT"},
      {"abcdeか6x.txt", "ABCDE~7.TXT"},
      {"abcdeか7x.txt", "ABCDE~8.TXT"},
      {"abcdeか8x.txt", "ABCDE~9.TXT"},
      {"abcdeか9x.txt", "ABCDE~10.TXT"},
      {"abcdeｶめx.txt", "ABCDE\xb6~1.TXT"}}},
    {"host names alike in their first 16 bytes are numbered in byte order of the rest",
     {{"zzzz_long_name.txt", "ZZZZ_L~1.TXT"},
      {"aaaaaaaaaaaaaaaaaa2.txt", "AAAAAA~3.TXT"},
      {"aaaaaaaaaaaaaaaaaa1.txt", "AAAAAA~1.TXT"},
      {"aaaaaaaaaaaaaaaaaa10.txt", "AAAAAA~2.TXT"}}},
    {"host names that all share a long start, one of them the start itself",
     {{"IMG_20230101_123456_2.jpg", "IMG_20~4.JPG"},
      {"IMG_20230101_123456_10.jpg", "IMG_20~3.JPG"},
      {"IMG_20230101_123456_1.jpg", "IMG_20~2.JPG"},
      {"IMG_20230101_123456.jpg", "IMG_20~1.JPG"}}},
    {"names that differ in case only, beside a valid name that looks like an alias",
     {{"readme.txt", "README~4.TXT"},
      {"README.TXT", "README~2.TXT"},
      {"ReadMe.txt", "README~3.TXT"},
      {"readme~1.txt", "README~1.TXT"}}},
    {"names with little or nothing valid in them",
     {{"...", "~2"}, {"+", "~1"}, {"x.y.z", "XY~1.Z"}, {"x.yz.", "XYZ~1"}, {".y", "Y~1"}}},
};

TEST(DosAliases, ClashingLongNamesKeepTheirNumbers) {
  for (const AliasDirectory& directory : alias_directories) {
    SCOPED_TRACE(directory.what);
    std::vector<std::string> hosts;
    for (const auto& name : directory.names) hosts.push_back(name.first);
    const std::vector<std::string> names = dos_names_for(hosts);
    // Both loops below index by host position, so a list of another length has to stop the test
    // here.
    ASSERT_EQ(names.size(), hosts.size());
    for (size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(names[i], directory.names[i].second) << "host name " << hosts[i];
    }
  }
}

// 1,200 camera names and three valid names on their way: the numbers run
// through one, two, three and four digits, each width on a base cut
// shorter, and skip the taken ones.
TEST(DosAliases, LargeDirectoryNumbersEveryWidthInTurn) {
  std::vector<std::string> hosts;
  for (int i = 1; i <= 1200; ++i) {
    char name[32];
    // Zero padding makes byte order equal to counting order, so the host at index i gets the i-th
    // number that is free.
    std::snprintf(name, sizeof name, "IMG_20230101_%05d.JPG", i);
    hosts.push_back(name);
  }
  const std::set<int> taken = {3, 42, 500};
  // Each planted name has the base width its number would get, since otherwise it would not clash:
  // 42 leaves five bytes, hence IMG_2~42. They are already valid DOS names and must come back
  // unchanged.
  for (const char* name : {"IMG_20~3.JPG", "IMG_2~42.JPG", "IMG_~500.JPG"}) hosts.push_back(name);
  const std::vector<std::string> names = dos_names_for(hosts);
  ASSERT_EQ(names.size(), hosts.size());

  int number = 0;
  for (int i = 0; i < 1200; ++i) {
    // Steps at least once, then past planted numbers: index 2 moves from 2 to 3, finds it taken
    // and expects 4. The last host, index 1199, ends on 1203.
    do ++number;
    while (taken.count(number) != 0);
    const std::string digits = std::to_string(number);
    // Base and digits share seven bytes beside the tilde: 9 gives IMG_20~9, 10 gives IMG_2~10 and
    // 1000 gives IMG~1000.
    const std::string expected = std::string("IMG_20").substr(0, 7 - digits.size()) + "~" + digits + ".JPG";
    ASSERT_EQ(names[static_cast<size_t>(i)], expected) << "host name " << hosts[static_cast<size_t>(i)];
  }
  EXPECT_EQ(names[1200], "IMG_20~3.JPG");
  EXPECT_EQ(names[1202], "IMG_~500.JPG");
}

// The rule as it reads: every wish tries N = 1, 2, ... against all that is
// taken. Quadratic, and the measure of the numbering the program uses.
std::vector<std::string> aliases_by_trying_each_number(const std::vector<AliasWish>& wishes,
                                                       const std::vector<std::string>& taken) {
  std::set<std::string> used(taken.begin(), taken.end());
  std::vector<std::string> aliases;
  for (const AliasWish& wish : wishes) {
    for (int number = 1;; ++number) {
      const std::string tail = "~" + std::to_string(number);
      // The cut starts again from the full base for each number, because the room shrinks as the
      // digits grow.
      std::string base = wish.base;
      // The min keeps the unsigned subtraction from wrapping round if a tail ever exceeded eight
      // bytes.
      const size_t room = 8 - std::min<size_t>(tail.size(), 8);
      size_t cut = 0;
      while (cut < base.size()) {
        // Any byte from 0x81 up counts as the first of a pair, which holds for the ASCII and
        // two-byte kana bases built below.
        const size_t length = static_cast<unsigned char>(base[cut]) >= 0x81 && cut + 1 < base.size() ? 2 : 1;
        // A character goes in whole or not at all: with room for five bytes, a base of three kana
        // stops at four.
        if (cut + length > room) break;
        cut += length;
      }
      std::string alias = base.substr(0, cut) + tail + (wish.extension.empty() ? "" : "." + wish.extension);
      // The insert both tests the alias and claims it for later wishes. The extension is part of
      // the key, so AB~1.LG and AB~1.TXT can stand side by side.
      if (used.insert(alias).second) {
        aliases.push_back(alias);
        break;
      }
    }
  }
  return aliases;
}

// Random directories whose bases share starts of every length, with taken
// names planted on the numbers the wishes are about to reach.
TEST(DosAliases, NumberingAgreesWithTryingEachNumber) {
  // The fixed seed repeats the same directories on each run, so a failing round number can be
  // reproduced.
  std::mt19937 random(17);
  const std::vector<std::string> starts = {"A", "AB", "ABC", "ABCD", "ABCDE", "ABCDEF", "ABCDEFG", "\x82\xa0\x82\xa2"};
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<AliasWish> wishes;
    const size_t count = 1 + random() % 150;
    for (size_t i = 0; i < count; ++i) {
      AliasWish wish;
      // Up to three repeated letters make bases of one to ten bytes, some short enough to stay
      // uncut and some that become alike only once cut.
      wish.base = starts[random() % starts.size()] + std::string(random() % 4, static_cast<char>('P' + random() % 3));
      if (random() % 3 != 0) wish.extension = random() % 2 ? "LG" : "TXT";
      wishes.push_back(wish);
    }
    std::vector<std::string> taken;
    for (int i = 0; i < 20; ++i) {
      const std::string& start = starts[random() % starts.size()];
      // Five bytes is the base width beside a two-digit number, so ABCDE~12 can block a longer
      // base too. The kana start has four bytes and is not split.
      taken.push_back(start.substr(0, std::min<size_t>(start.size(), 5)) + "~" + std::to_string(1 + random() % 40) +
                      (random() % 2 ? ".LG" : ""));
    }
    // The views point into the strings of taken, which must stay unchanged until the comparison is
    // done.
    const std::vector<std::string_view> taken_names(taken.begin(), taken.end());
    ASSERT_EQ(dos_number_aliases(wishes, taken_names), aliases_by_trying_each_number(wishes, taken));
  }
}

}  // namespace
