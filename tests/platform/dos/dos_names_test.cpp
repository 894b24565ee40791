// How host names appear as 8.3 names, and how typed elements and search
// templates compare with them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/dos/dos_names.h"

namespace {

// Gives lists of host names, held as strings with no directory made, to the naming functions and
// compares the 8.3 names that come back. A table drives the first test; those after it take up the
// sort order, the numbering of aliases, its independence of the reading order and the extension
// worked out from a name alone. The last tests turn typed elements into blank-padded FCB fields
// and match such fields against entries. The tests share only constant data, so they can run in
// any order.
struct NamingCase {
  const char* what;
  std::vector<std::string> host_names;          // one directory
  // Keyed by host name rather than by position, so a row can list its results in alias order while
  // host_names keeps the order in which the directory is read.
  std::map<std::string, std::string> expected;  // host name -> DOS name (Shift-JIS)
};

// Every case is one directory: aliases depend on the names beside them.
const NamingCase naming_cases[] = {
    {"valid names are raised to upper case",
     {"kame.lg", "README", "A1_$~!.X#"},
     {{"kame.lg", "KAME.LG"}, {"README", "README"}, {"A1_$~!.X#", "A1_$~!.X#"}}},
    {"long name", {"longfilename.lg"}, {{"longfilename.lg", "LONGFI~1.LG"}}},
    {"long extension", {"kame.lisp"}, {{"kame.lisp", "KAME~1.LIS"}}},
    {"blank and reserved bytes are left out",
     {"my file.lg", "[x]+y.lg", "a*b?.lg"},
     {{"my file.lg", "MYFILE~1.LG"}, {"[x]+y.lg", "XY~1.LG"}, {"a*b?.lg", "AB~1.LG"}}},
    {"several dots: the last one starts the extension", {"a.b.c.lg"}, {{"a.b.c.lg", "ABC~1.LG"}}},
    {"trailing dot", {"kame."}, {{"kame.", "KAME~1"}}},
    {"leading dot marks a hidden name, not an extension",
     {".profile", ".emacs.d"},
     {{".profile", "PROFIL~1"}, {".emacs.d", "EMACS~1.D"}}},
    {"case collision: both get aliases, in host byte order",
     {"foo.lg", "FOO.LG"},
     {{"FOO.LG", "FOO~1.LG"}, {"foo.lg", "FOO~2.LG"}}},
    {"aliases count on in byte order",
     {"longfilenames.lg", "longfilename.lg"},
     {{"longfilename.lg", "LONGFI~1.LG"}, {"longfilenames.lg", "LONGFI~2.LG"}}},
    {"an alias skips a name that is taken",
     {"longfi~1.lg", "longfilename.lg"},
     {{"longfi~1.lg", "LONGFI~1.LG"}, {"longfilename.lg", "LONGFI~2.LG"}}},
    {"Japanese name as Shift-JIS", {"かめ.lg"}, {{"かめ.lg", "\x82\xa9\x82\xdf.LG"}}},
    {"half-width kana", {"ｶﾒ.lg"}, {{"ｶﾒ.lg", "\xb6\xd2.LG"}}},
    {"trail bytes are neither raised nor separators",
     {"ド.lg", "表.lg"},
     {{"ド.lg", "\x83\x68.LG"}, {"表.lg", "\x95\x5c.LG"}}},
    {"no double-byte character cut at byte 8",
     {"あああああ.lg", "aあああああ.lg"},
     {{"あああああ.lg", "\x82\xa0\x82\xa0\x82\xa0~1.LG"}, {"aあああああ.lg", "A\x82\xa0\x82\xa0~1.LG"}}},
    {"no double-byte character cut at byte 3 of an extension",
     {"kame.lかめ", "kame.abかめ"},
     {{"kame.lかめ", "KAME~1.L\x82\xa9"}, {"kame.abかめ", "KAME~1.AB"}}},
    {"characters code page 932 lacks are left out",
     {"café.lg", "かめ😀.lg", "😀.lg"},
     {{"café.lg", "CAF~1.LG"}, {"かめ😀.lg", "\x82\xa9\x82\xdf~1.LG"}, {"😀.lg", "~1.LG"}}},
    {"bytes that are neither UTF-8 nor Shift-JIS are left out",
     {"ab\xff.lg", "\x81.lg"},
     {{"ab\xff.lg", "AB~1.LG"}, {"\x81.lg", "~1.LG"}}},
    // Names from PC-98 archives unpacked without conversion.
    {"raw Shift-JIS names are their own DOS names",
     {"\x82\xa9\x82\xdf.lg", "\xb6\xb4\xd9.lg", "\x90\x7d\x8c\x60", "\x83\x68x.lg", "\xe3\x81.lg"},
     {{"\x82\xa9\x82\xdf.lg", "\x82\xa9\x82\xdf.LG"},
      {"\xb6\xb4\xd9.lg", "\xb6\xb4\xd9.LG"},
      {"\x90\x7d\x8c\x60", "\x90\x7d\x8c\x60"},
      {"\x83\x68x.lg", "\x83\x68X.LG"},
      {"\xe3\x81.lg", "\xe3\x81.LG"}}},
    {"a long raw Shift-JIS name: alias from its characters",
     {"\x82\xa9\x82\xdf\x82\xcc\x82\xa0\x82\xe4\x82\xdd.lg", "\x82\xa9\x82\xdf.lisp"},
     {{"\x82\xa9\x82\xdf\x82\xcc\x82\xa0\x82\xe4\x82\xdd.lg", "\x82\xa9\x82\xdf\x82\xcc~1.LG"},
      {"\x82\xa9\x82\xdf.lisp", "\x82\xa9\x82\xdf~1.LIS"}}},
    {"raw Shift-JIS and its UTF-8 twin: aliases in host byte order",
     {"かめ.lg", "\x82\xa9\x82\xdf.lg"},
     {{"\x82\xa9\x82\xdf.lg", "\x82\xa9\x82\xdf~1.LG"}, {"かめ.lg", "\x82\xa9\x82\xdf~2.LG"}}},
    // A byte 80h is neither UTF-8 nor Shift-JIS, but would stand in a name
    // were the name taken for ASCII: the byte is looked at wherever it is.
    {"one byte from 80h up makes a name no ASCII name",
     {"kame.l\x80", "abcdefg.l\x80",
      "\x80"
      "bcdefghijklmn.lg",
      "abcdefghijklmn.l\x80", "abcdefghijklmn\x80.lg"},
     {{"kame.l\x80", "KAME~1.L"},
      {"abcdefg.l\x80", "ABCDEF~1.L"},
      {"\x80"
       "bcdefghijklmn.lg",
       "BCDEFG~1.LG"},
      {"abcdefghijklmn.l\x80", "ABCDEF~2.L"},
      {"abcdefghijklmn\x80.lg", "ABCDEF~1.LG"}}},
    // Almost Shift-JIS is no Shift-JIS: only the UTF-8 in it counts.
    {"neither encoding",
     {"caf\xe9.lg", "\x82\xa9\x82\xdf\xff.lg", "\x82\xa9\x07.lg"},
     {{"caf\xe9.lg", "CAF~1.LG"}, {"\x82\xa9\x82\xdf\xff.lg", "~2.LG"}, {"\x82\xa9\x07.lg", "~1.LG"}}},
};

TEST(DosNames, HostNamesAppearAsValidNamesOrAliases) {
  for (const NamingCase& row : naming_cases) {
    SCOPED_TRACE(row.what);
    // The result runs parallel to the input: names[i] is the DOS name of host_names[i], whatever
    // order the aliases were given out in.
    const std::vector<std::string> names = dos_names_for(row.host_names);
    // Has to stop the test on a mismatch, since the loop below indexes host_names by positions in
    // names.
    ASSERT_EQ(names.size(), row.host_names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      // at() throws for a host name that the row gives no result for, so an incomplete row fails
      // instead of passing unnoticed.
      EXPECT_EQ(names[i], row.expected.at(row.host_names[i])) << "host name " << row.host_names[i];
      // Aliases must keep the rule for valid names too. A base that ended on half a double-byte
      // character would fail here, as "ABCDEFG\x82" does in ValidNameRule.
      EXPECT_TRUE(is_valid_dos_name(names[i])) << names[i];
    }
  }
}

// The order handed back is the byte order of the DOS names: bytes from 80h
// after ASCII, a name before the longer names it starts, at every length
// from 1 to 12 bytes.
TEST(DosNames, OrderIsTheByteOrderOfTheDosNames) {
  const struct {
    const char* what;
    // The first list holds names that begin one another: ABCDEFG, ABCDEFGH, ABCDEFGH.LG, then .LGA
    // and .LGX. A comparison that looked at too few bytes, or ignored the length, would put some
    // of them in the wrong place.
    std::vector<std::string> host_names;
  } directories[] = {
      {"every name its own",
       {"b", "a.b", "a", "ab", "abcdefgh.lgx", "abcdefgh.lg", "abcdefgh", "abcdefg", "\x82\xa9\x82\xdf.lg",
        "\xb6\xb4\xd9.lg", "z.lg", "~1", "abcdefgh.lga"}},
      {"valid names beside aliases",
       {"longfilename.lg", "longfilename.txt", "かめかめかめ.lg", "FOO.LG", "foo.lg", "abcdefgh.lg", "b", "ｶﾒ",
        "longfi~1.lg", "IMG_20230101_00001.lg", "IMG_20230101_00002.lg", ".profile"}},
  };
  for (const auto& directory : directories) {
    SCOPED_TRACE(directory.what);
    std::vector<uint32_t> order;
    // The names come back in input order, and order holds indexes into them. For the hosts "b",
    // "a.b", "a" alone the names would be B, A.B, A and the order 2, 1, 0.
    const std::vector<std::string> names = dos_names_in_order(directory.host_names, &order);
    EXPECT_EQ(names, dos_names_for(directory.host_names));
    ASSERT_EQ(order.size(), names.size());
    std::vector<std::string> in_order;
    for (const uint32_t i : order) in_order.push_back(names.at(i));
    std::vector<std::string> sorted = names;
    // std::string compares its chars as unsigned bytes, even where char is signed, so this sort
    // puts 82h and B6h after the ASCII names as the order under test must.
    std::sort(sorted.begin(), sorted.end());
    // Comparing the names, not just the sizes, also catches an index that is repeated or left out.
    EXPECT_EQ(in_order, sorted);
  }
}

TEST(DosNames, TenAliasesAndMoreShortenTheBase) {
  std::vector<std::string> hosts;
  // Pushed from 9 down to 0, so the reading order is the reverse of the byte order that numbers
  // the aliases: names[0] belongs to abcdefghi9 and names[9] to abcdefghi0.
  for (char digit = '9'; digit >= '0'; --digit) hosts.push_back(std::string("abcdefghi") + digit);
  const std::vector<std::string> names = dos_names_for(hosts);
  EXPECT_EQ(names.back(), "ABCDEF~1");   // abcdefghi0, first in byte order
  EXPECT_EQ(names[1], "ABCDEF~9");       // abcdefghi8
  // The base and its number share 8 bytes: "~9" leaves room for six characters of the name, "~10"
  // only for five.
  EXPECT_EQ(names.front(), "ABCDE~10");  // abcdefghi9
}

TEST(DosNames, AliasesAreStableWhateverTheReadingOrder) {
  // Three spellings of FOO.LG and two encodings of one Japanese name collide here, so numbers
  // given out in reading order would differ between the two runs.
  const std::vector<std::string> forward = {"foo.lg",          "FOO.LG",  "Foo.lg",
                                            "longfilename.lg", "かめ.lg", "\x82\xa9\x82\xdf.lg"};
  const std::vector<std::string> backward(forward.rbegin(), forward.rend());
  const std::vector<std::string> first = dos_names_for(forward);
  const std::vector<std::string> second = dos_names_for(backward);
  // Entry i of forward stands at size - 1 - i in backward: with six names, forward[0] is
  // backward[5].
  for (size_t i = 0; i < forward.size(); ++i) EXPECT_EQ(first[i], second[forward.size() - 1 - i]) << forward[i];
}

// The extension of the DOS name, its own or an alias, as the directory's
// naming works it out name by name: the names of one extension are named
// apart from the rest, so a name put with the wrong extension would get
// another alias. Each name alone, and beside a twin that forces an alias.
TEST(DosNames, TheExtensionOfANameIsThatOfItsDosName) {
  const std::vector<std::string> pieces = {"a",  "B",        ".",        "..",       " ",    "lg", "LG",
                                           "~1", "txt",      "\x82\xa9", "\x80",     "\xff", "+",  "かめ",
                                           "é",  "\x95\x5c", "ｶ",        "abcdefgh", "😀"};
  std::vector<std::string> names = {".profile",   "..x",       ".emacs.d",    "a.b.lg",     "kame.lかめ",
                                    "kame.l\x80", "foo.",      "x.l\xe9g",    "\x81.lg",    "a..lg",
                                    "...",        "IMG_1.JPG", "資料123.doc", ".hidden.lg", "a. b"};
  // A fixed seed makes the same names on each run, so a failure can be repeated. The arithmetic is
  // unsigned and wraps at 32 bits by definition.
  uint32_t seed = 12345;
  const auto next = [&] { return seed = seed * 1103515245 + 12345; };
  for (int i = 0; i < 3000; ++i) {
    std::string name;
    const size_t parts = 1 + next() % 5;
    // The shift drops the low bits, which repeat after short periods in a generator that works
    // modulo a power of two.
    for (size_t k = 0; k < parts; ++k) name += pieces[(next() >> 8) % pieces.size()];
    // One or two drawn pieces can spell "." or "..", which are a directory's own entries and not
    // names to be converted. Longer runs of dots stay in.
    if (name != "." && name != "..") names.push_back(name);
  }
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    for (const std::vector<std::string>& directory :
         {std::vector<std::string>{name}, std::vector<std::string>{name, name + "\x01"}}) {
      // Index 0 is the name under test in both directories; the twin only changes the company it
      // is named in.
      const std::string dos = dos_names_for(directory)[0];
      const size_t dot = dos.find('.');
      // Searching by byte is sound: a valid DOS name has one dot at most, and a Shift-JIS trail
      // byte is never 2Eh. EMACS~1.D gives "D", PROFIL~1 gives an empty extension.
      const std::string expected = dot == std::string::npos ? "" : dos.substr(dot + 1);
      const DosExtension extension = dos_extension_of(name);
      // Only the first length bytes of the buffer count, so the string is built from pointer and
      // length and not from a terminator.
      EXPECT_EQ(std::string(extension.bytes.data(), extension.length), expected) << "DOS name " << dos;
    }
  }
}

// The rows stand at the edges of the rule: 8 bytes of base pass and 9 fail, 3 of extension pass
// and 4 fail, and a dot needs something on both sides. 95h 5Ch passes although its second byte is
// that of a backslash, while a lead byte with no trail byte after it is refused.
TEST(DosNames, ValidNameRule) {
  const struct {
    const char* name;
    bool valid;
  } rows[] = {
      {"A", true},           {"ABCDEFGH.LGX", true}, {"ABCDEFGHI", false}, {"A.LGXX", false},
      {"A.", false},         {".LG", false},         {"A.B.C", false},     {"A B", false},
      {"A\"B", false},       {"A;B", false},         {"A=B", false},       {"A,B", false},
      {"\x95\x5c.LG", true}, {"ABCDEFG\x82", false}, {"", false},          {"~1.LG", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(is_valid_dos_name(row.name), row.valid);
  }
}

TEST(DosNames, ElementsAreCutAsDosCutsThem) {
  const struct {
    const char* element;
    // Whether "*" and "?" are allowed: the same "*.lg" gives fields with it set and is refused
    // without it.
    bool wildcards;
    const char* fields;  // null: refused
  } rows[] = {
      {"kame.lg", false, "KAME    LG "},
      {"longfilename.lgxx", false, "LONGFILELGX"},
      {"kame.", false, "KAME       "},
      {"\x82\xa0\x82\xa0\x82\xa0\x82\xa0\x82\xa0", false, "\x82\xa0\x82\xa0\x82\xa0\x82\xa0   "},
      {"a\x82\xa0\x82\xa0\x82\xa0\x82\xa0", false, "A\x82\xa0\x82\xa0\x82\xa0    "},
      {"*.lg", true, "????????LG "},
      {"*", true, "????????   "},
      {"*.*", true, "???????????"},
      {"ka*me.l*x", true, "KA??????L??"},
      {"?", true, "?          "},
      {"..", false, "..         "},
      {"*.lg", false, nullptr},
      {"", true, nullptr},
      {".lg", true, nullptr},
      {"a.b.c", true, nullptr},
      {"a|b", true, nullptr},
      {"a b", true, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.element);
    FcbName fields;
    const bool ok = fcb_from_element(row.element, row.wildcards, &fields);
    // Past this check ok also means that row.fields is not null, which the string comparison below
    // relies on.
    ASSERT_EQ(ok, row.fields != nullptr);
    if (ok) {
      EXPECT_EQ(std::string(fields.begin(), fields.end()), row.fields);
    }
  }
}

TEST(DosNames, TemplatesMatchEntries) {
  const struct {
    const char* pattern;
    const char* name;
    bool matches;
  } rows[] = {
      {"*.lg", "KAME.LG", true},
      {"*.lg", "KAME.LGX", false},
      {"*.lg", "KAME", false},
      {"*", "KAME", true},
      {"*", "KAME.LG", false},
      {"*.*", "KAME", true},
      {"*.*", "KAME.LG", true},
      {"?", "A", true},
      {"?", "AB", false},
      {"?", "A.LG", false},
      {"k?me.lg", "KAME.LG", true},
      {"ka*me.lg", "KAXX.LG", true},
      {"kame.l*", "KAME.LGX", true},
      {"longfilename.lg", "LONGFILE.LG", true},
      {"\x82\xa9\x82\xdf.lg", "\x82\xa9\x82\xdf.LG", true},
      {"??.lg", "\x82\xa9.LG", true},
      // A double-byte character is matched whole: "?A" is no match for
      // 0x83 0x41 although its trail byte is "A".
      {"?a.lg", "\x83\x41.LG", false},
      {"?a.lg", "XA.LG", true},
      {"\x82\xa9?.lg", "\x82\xa9X.LG", true},
      {"..", "..", true},
      {"*.*", "..", true},
      {"*", ".", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.pattern) + " against " + row.name);
    FcbName pattern;
    // Wildcards are allowed for each pattern, plain ones included. A pattern that was refused
    // would leave no fields worth comparing, so the test stops here.
    ASSERT_TRUE(fcb_from_element(row.pattern, true, &pattern));
    EXPECT_EQ(fcb_matches(pattern, fcb_from_dos_name(row.name)), row.matches);
  }
}

}  // namespace
