// The side pane's reader: the facts and first bytes of a file, read away
// from the caller; a FIFO is never opened, so nothing waits on a writer.
#include "platform/pane_reader.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "support/tmux_harness.h"

namespace {

using namespace std::chrono_literals;
using tmux_harness::ScratchDir;
using tmux_harness::write_bytes;

// Runs one request from start to answer. The checks are EXPECTs because ASSERT cannot be used in a
// function that returns a value; after a timeout the answer is still fetched and returned.
PaneReadAnswer read_whole(uint64_t request, const std::string& path) {
  pane_read_start(request, path);
  EXPECT_TRUE(pane_read_wait(request, 10s)) << path;
  PaneReadAnswer answer;
  pane_read_answer(&answer);
  EXPECT_EQ(answer.request, request);
  EXPECT_EQ(answer.stage, PaneReadStage::done);
  return answer;
}

TEST(PaneReader, ReadsTheFactsAndTheFirstBytesOnly) {
  ScratchDir dir;
  // Static, so a repeat in the same process goes on from 4 and this test does not reuse a number.
  static uint64_t request = 0;
  write_bytes(dir.path() / "small.lg", "to small\r\nend\r\n");
  // Three times the limit, so the size from the file's facts and the length read must differ.
  write_bytes(dir.path() / "big.lg", std::string(3 * PANE_READ_LIMIT, 'x'));
  // Nothing ever writes to this FIFO: a blocking open for reading would hang and the wait would
  // run out.
  ASSERT_EQ(::mkfifo((dir.path() / "pipe.lg").c_str(), 0644), 0);

  // The const reference keeps the returned temporary alive until the test ends.
  const PaneReadAnswer& small = read_whole(++request, (dir.path() / "small.lg").string());
  EXPECT_EQ(small.stat_error, 0);
  EXPECT_TRUE(S_ISREG(small.mode));
  // 8 + 2 bytes for the first line and 3 + 2 for the second.
  EXPECT_EQ(small.size, 15);
  EXPECT_EQ(std::string(small.bytes, small.length), "to small\r\nend\r\n");
  EXPECT_TRUE(small.whole);

  const PaneReadAnswer& big = read_whole(++request, (dir.path() / "big.lg").string());
  EXPECT_EQ(big.size, static_cast<int64_t>(3 * PANE_READ_LIMIT));
  EXPECT_EQ(big.length, PANE_READ_LIMIT);
  EXPECT_FALSE(big.whole);

  const PaneReadAnswer& fifo = read_whole(++request, (dir.path() / "pipe.lg").string());
  EXPECT_TRUE(S_ISFIFO(fifo.mode));
  EXPECT_EQ(fifo.length, 0u);

  const PaneReadAnswer& missing = read_whole(++request, (dir.path() / "gone.lg").string());
  EXPECT_EQ(missing.stat_error, ENOENT);
}

// A newer request takes the place of one not yet done.
TEST(PaneReader, TheNewestRequestIsTheOneAnswered) {
  ScratchDir dir;
  write_bytes(dir.path() / "a.lg", "a");
  write_bytes(dir.path() / "b.lg", "b");
  pane_read_start(1000, (dir.path() / "a.lg").string());
  pane_read_start(1001, (dir.path() / "b.lg").string());
  // Only the second request is waited for, so the test holds whether or not the first was already
  // read.
  ASSERT_TRUE(pane_read_wait(1001, 10s));
  PaneReadAnswer answer;
  pane_read_answer(&answer);
  EXPECT_EQ(answer.request, 1001u);
  EXPECT_EQ(std::string(answer.bytes, answer.length), "b");
}

}  // namespace
