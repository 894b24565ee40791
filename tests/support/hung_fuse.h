// A network drive gone quiet, for the tests: a FUSE file system served by
// a thread of the test, holding a few files whose contents are given, one
// of which never answers a read. Needs /dev/fuse and the right to mount
// (root); mounted() says whether it came up.
//
//   HungFuse drive(dir, {{"fast.lg", "to fast\n"}, {"slow.lg", ""}}, "slow.lg");
//   if (!drive.mounted()) GTEST_SKIP() << drive.why_not();
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class HungFuse {
 public:
  // Mounts at dir (made when missing) the files (name, contents); reads of
  // hung_name are never answered.
  HungFuse(std::filesystem::path dir, std::vector<std::pair<std::string, std::string>> files, std::string hung_name);
  // Unmounts: every read still waiting then fails (EIO), and the
  // connection is ended.
  ~HungFuse();
  HungFuse(const HungFuse&) = delete;
  HungFuse& operator=(const HungFuse&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why_not() const { return why_not_; }
  // Reads of the hung file the kernel sent and that stay unanswered.
  int hung_reads() const { return hung_reads_; }

 private:
  void serve();
  void answer(uint64_t unique, int error, const void* body = nullptr, size_t size = 0);

  std::filesystem::path dir_;
  std::vector<std::pair<std::string, std::string>> files_;
  std::string hung_name_;
  int fd_ = -1;
  bool mounted_ = false;
  std::string why_not_;
  dev_t device_ = 0;
  std::mutex mutex_;
  std::vector<uint64_t> unanswered_;
  std::atomic<int> hung_reads_{0};
  std::thread server_;
};
