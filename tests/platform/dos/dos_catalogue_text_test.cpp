// TITLE.DAT read through the file services: the lines of its Shift-JIS
// text, whatever the file's size, in a memory of a few pieces. This is a
// test program of its own: the count of live allocations below replaces
// operator new for the whole program.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "platform/dos/dos_catalogue_text.h"
#include "support/temp_drives.h"

namespace {

std::atomic<size_t> g_live_bytes{0};
std::atomic<size_t> g_peak_bytes{0};

void count_allocated(void* block) {
  const size_t live = g_live_bytes += malloc_usable_size(block);
  size_t peak = g_peak_bytes.load();
  while (live > peak && !g_peak_bytes.compare_exchange_weak(peak, live)) {
  }
}

}  // namespace

void* operator new(size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  count_allocated(block);
  return block;
}

void operator delete(void* block) noexcept {
  if (block == nullptr) return;
  g_live_bytes -= malloc_usable_size(block);
  std::free(block);
}

void operator delete(void* block, size_t) noexcept { operator delete(block); }

namespace {

constexpr int SIZE = 128;  // the buffer the system reads catalogue lines with

// Every line the reader gives, read or skipped; "<no file>" when it opens none.
std::vector<std::string> catalogue_lines(const char* path, bool skip = false) {
  CatalogueText* text = catalogue_open(path);
  if (text == nullptr) return {"<no file>"};
  std::vector<std::string> lines;
  char line[SIZE];
  if (skip) {
    while (catalogue_skip_line(SIZE, text)) lines.emplace_back();
  } else {
    // NUL bytes are kept: each line runs to the last NUL the reader wrote.
    for (;;) {
      std::memset(line, 1, sizeof line);
      if (catalogue_read_line(line, SIZE, text) == nullptr) break;
      lines.emplace_back(line, static_cast<const char*>(memrchr(line, '\0', sizeof line)) - line);
    }
  }
  catalogue_close(text);
  return lines;
}

// The lines fgets would give over text with a buffer of SIZE bytes.
std::vector<std::string> fgets_lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const size_t feed = text.substr(0, SIZE - 1).find('\n');
    const size_t length = feed == std::string_view::npos ? std::min<size_t>(text.size(), SIZE - 1) : feed + 1;
    lines.emplace_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  return lines;
}

class CatalogueFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    drives_.dir("A");
    drives_.map('A', "A");
    drives_.start("A");
  }
  TempDrives drives_;
};

// Each file is read as fgets reads its text in Shift-JIS: the UTF-8 ones
// converted, the others as they are; the file's CR LF is one line feed.
TEST_F(CatalogueFileTest, LinesAreThoseOfTheShiftJisText) {
  // The reader takes the file in pieces of 511 bytes.
  const std::string to_piece_end(510, 'a');
  const std::string whole_piece(511, 'w');
  struct Row {
    const char* name;
    std::string file;
    std::string sjis;
  };
  const Row rows[] = {
      {"UTF-8 kana", "KAME.LG かめ\nTSURU.LG つる\n", "KAME.LG \x82\xA9\x82\xDF\nTSURU.LG \x82\xC2\x82\xE9\n"},
      {"a kana cut by the end of the first piece", to_piece_end + "か\n", to_piece_end + "\x82\xA9\n"},
      {"a kana cut by the end of the second piece only", whole_piece + to_piece_end + "か\n",
       whole_piece + to_piece_end + "\x82\xA9\n"},
      {"four bytes cut by the ends of pieces", to_piece_end + "😀" + std::string(507, 'b') + "😀め\n",
       to_piece_end + "\x81\xAC" + std::string(507, 'b') + "\x81\xAC\x82\xDF\n"},
      {"a byte-order mark, CR LF",
       "\xEF\xBB\xBF"
       "KAME.LG かめ\r\nX y\r\n",
       "KAME.LG \x82\xA9\x82\xDF\nX y\n"},
      {"a byte that is no UTF-8 after a byte-order mark",
       "\xEF\xBB\xBF"
       "a\xFF"
       "b\n",
       "a\x81\xAC"
       "b\n"},
      {"a NUL byte in UTF-8", std::string("A\0か\n", 6), std::string("A\0\x82\xA9\n", 5)},
      {"a long UTF-8 line in pieces of 127 bytes", std::string(300, 'x') + "木" + std::string(200, 'y'),
       std::string(300, 'x') + "\x96\xD8" + std::string(200, 'y')},
      {"Shift-JIS as it is", "KAME.LG \x82\xA9\x82\xDF\r\n", "KAME.LG \x82\xA9\x82\xDF\n"},
      {"Shift-JIS after a long valid UTF-8 start", std::string(2000, 'z') + "かめ\n\x82\xA9\n",
       std::string(2000, 'z') + "かめ\n\x82\xA9\n"},
      {"Ctrl-Z ends the text",
       "かめ\n\x1A"
       "つる\n",
       "\x82\xA9\x82\xDF\n"},
      {"empty", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    drives_.file("A/TITLE.DAT", row.file);
    EXPECT_EQ(catalogue_lines("A:\\TITLE.DAT"), fgets_lines(row.sjis));
    EXPECT_EQ(catalogue_lines("A:\\TITLE.DAT", true).size(), fgets_lines(row.sjis).size());
  }
}

TEST_F(CatalogueFileTest, NoFileOpensNothing) {
  drives_.dir("A/SUB");
  EXPECT_EQ(catalogue_lines("A:\\TITLE.DAT"), std::vector<std::string>{"<no file>"});
  EXPECT_EQ(catalogue_lines("A:\\SUB"), std::vector<std::string>{"<no file>"});
}

// A catalogue of 50 MB, and one line of 10 MB without a line feed, cost
// some pieces of memory, not their size (the whole text held once cost
// its size and that of its converted copy).
TEST_F(CatalogueFileTest, HugeCataloguesAreReadInLittleMemory) {
  constexpr size_t megabyte = 1 << 20;
  constexpr size_t memory_bound = megabyte;
  struct Row {
    const char* name;
    std::string repeated;
    size_t times;
    size_t lines;
  };
  const std::string line = "KAME.LG     かめがうごく、まるをかく\n";
  const Row rows[] = {
      {"50 MB of UTF-8 lines", line, 50 * megabyte / line.size(), 50 * megabyte / line.size()},
      {"10 MB of UTF-8 without a line feed", "かめ", 10 * megabyte / 6,
       (10 * megabyte / 6 * 4 + SIZE - 2) / (SIZE - 1)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    {
      std::ofstream file(drives_.host("A/TITLE.DAT"), std::ios::binary | std::ios::trunc);
      for (size_t time = 0; time < row.times; ++time) file << row.repeated;
    }
    g_peak_bytes = g_live_bytes.load();
    const size_t before = g_live_bytes;
    CatalogueText* text = catalogue_open("A:\\TITLE.DAT");
    ASSERT_NE(text, nullptr);
    size_t lines = 0;
    while (catalogue_skip_line(SIZE, text)) ++lines;
    catalogue_close(text);
    EXPECT_EQ(lines, row.lines);
    EXPECT_LT(g_peak_bytes - before, memory_bound);
  }
}

}  // namespace
