/*
 * Serves a small, flat file system from a thread of the test, speaking the kernel's FUSE protocol
 * over /dev/fuse, so that reads of one chosen file can be left waiting. The constructor mounts it
 * and starts the thread, whose loop takes requests one by one and replies through a single helper.
 * Reads of the chosen file are only noted in a list, guarded by a mutex because the destructor
 * walks it from another thread. Teardown fails those reads, ends the connection and only then
 * joins the thread.
 */
#include "support/hung_fuse.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fuse.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// The kernel may keep names and attributes this long without asking again, which is harmless
// because the files never change.
constexpr uint64_t VALID_SECONDS = 60;
// Must hold the largest request whole, the 65536 bytes of max_write plus headers; the kernel
// refuses a read into too small a buffer.
constexpr size_t REQUEST_ROOM = 1 << 20;

// Node 1 is the root; file i is node i + 2.
uint64_t node_of(size_t file) { return file + 2; }

fuse_attr attributes(uint64_t node, bool directory, size_t size) {
  fuse_attr attr = {};
  attr.ino = node;
  attr.size = size;
  // Counted in 512-byte units, rounded up: 9 bytes give (9 + 511) / 512 = 1, and an empty file
  // gives 0.
  attr.blocks = (size + 511) / 512;
  attr.mode = directory ? (S_IFDIR | 0755) : (S_IFREG | 0644);
  attr.nlink = directory ? 2 : 1;
  attr.blksize = 4096;
  attr.mtime = attr.ctime = attr.atime = 1700000000;
  return attr;
}

}  // namespace

HungFuse::HungFuse(std::filesystem::path dir, std::vector<std::pair<std::string, std::string>> files,
                   std::string hung_name)
    : dir_(std::move(dir)), files_(std::move(files)), hung_name_(std::move(hung_name)) {
  std::filesystem::create_directories(dir_);
  fd_ = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fd_ < 0) {
    why_not_ = std::string("cannot open /dev/fuse: ") + std::strerror(errno);
    return;
  }
  // rootmode is read as octal: 40000 is S_IFDIR, a directory.
  const std::string options = "fd=" + std::to_string(fd_) + ",rootmode=40000,user_id=" + std::to_string(::getuid()) +
                              ",group_id=" + std::to_string(::getgid());
  if (::mount("hungfuse", dir_.c_str(), "fuse.hungfuse", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    why_not_ = std::string("cannot mount a FUSE file system: ") + std::strerror(errno);
    ::close(fd_);
    // With mounted_ still false the destructor returns at once, so the descriptor is closed here
    // and no thread needs joining.
    fd_ = -1;
    return;
  }
  mounted_ = true;
  // Served first: the look at the root below is a request to the server.
  server_ = std::thread([this] { serve(); });
  struct stat root = {};
  // The minor number of this device names the connection's directory under
  // /sys/fs/fuse/connections, which the destructor needs.
  if (::stat(dir_.c_str(), &root) == 0) device_ = root.st_dev;
}

HungFuse::~HungFuse() {
  if (!mounted_) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Wakes the callers blocked in these reads; the lock keeps serve() from adding to the list
    // meanwhile.
    for (uint64_t unique : unanswered_) answer(unique, EIO);
  }
  ::umount2(dir_.c_str(), MNT_DETACH);
  // The connection ends, whoever still holds the file system: the server's
  // read then returns.
  const std::filesystem::path connections = "/sys/fs/fuse/connections";
  if (!std::filesystem::exists(connections / std::to_string(minor(device_)))) {
    ::mount("fusectl", connections.c_str(), "fusectl", 0, nullptr);
  }
  const int abort_fd = ::open((connections / std::to_string(minor(device_)) / "abort").c_str(), O_WRONLY);
  if (abort_fd >= 0) {
    [[maybe_unused]] const ssize_t written = ::write(abort_fd, "1", 1);
    ::close(abort_fd);
  }
  // Joined before fd_ is closed, since the thread still reads from it.
  server_.join();
  ::close(fd_);
}

void HungFuse::answer(uint64_t unique, int error, const void* body, size_t size) {
  // An error reply is the bare header, so a body is dropped when error is set. Header and body
  // share one buffer because the kernel takes each reply as a single write.
  std::vector<char> reply(sizeof(fuse_out_header) + (error == 0 ? size : 0));
  fuse_out_header header = {};
  header.len = static_cast<uint32_t>(reply.size());
  // The protocol wants the errno negated: ENOENT (2) goes out as -2.
  header.error = -error;
  header.unique = unique;
  std::memcpy(reply.data(), &header, sizeof header);
  if (error == 0 && size > 0) std::memcpy(reply.data() + sizeof header, body, size);
  [[maybe_unused]] const ssize_t written = ::write(fd_, reply.data(), reply.size());
}

void HungFuse::serve() {
  std::vector<char> request(REQUEST_ROOM);
  for (;;) {
    const ssize_t got = ::read(fd_, request.data(), request.size());
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // A failed read, as after the connection is aborted, ends the thread here.
    if (got < static_cast<ssize_t>(sizeof(fuse_in_header))) return;
    fuse_in_header in = {};
    std::memcpy(&in, request.data(), sizeof in);
    const char* body = request.data() + sizeof in;
    // Node 3 gives file 1; the root gives files_.size(), which is_file then rejects.
    const size_t file = in.nodeid >= 2 ? in.nodeid - 2 : files_.size();
    const bool is_file = file < files_.size();
    switch (in.opcode) {
      case FUSE_INIT: {
        fuse_init_out out = {};
        out.major = FUSE_KERNEL_VERSION;
        out.minor = FUSE_KERNEL_MINOR_VERSION;
        out.max_readahead = 65536;
        out.max_write = 65536;
        out.max_background = 16;
        out.congestion_threshold = 12;
        out.time_gran = 1;
        answer(in.unique, 0, &out, sizeof out);
        break;
      }
      case FUSE_LOOKUP: {
        const std::string name(body);
        int error = ENOENT;
        for (size_t i = 0; i < files_.size(); ++i) {
          if (files_[i].first != name) continue;
          fuse_entry_out out = {};
          out.nodeid = node_of(i);
          out.entry_valid = out.attr_valid = VALID_SECONDS;
          out.attr = attributes(out.nodeid, false, files_[i].second.size());
          answer(in.unique, 0, &out, sizeof out);
          error = 0;
          break;
        }
        if (error != 0) answer(in.unique, error);
        break;
      }
      case FUSE_GETATTR: {
        fuse_attr_out out = {};
        out.attr_valid = VALID_SECONDS;
        out.attr = attributes(in.nodeid, !is_file, is_file ? files_[file].second.size() : 0);
        answer(in.unique, 0, &out, sizeof out);
        break;
      }
      case FUSE_OPENDIR:
      case FUSE_OPEN: {
        // The handle stays 0, since later requests are told apart by node alone.
        fuse_open_out out = {};
        answer(in.unique, 0, &out, sizeof out);
        break;
      }
      case FUSE_READDIR: {
        fuse_read_in read_in = {};
        std::memcpy(&read_in, body, sizeof read_in);
        std::vector<std::string> names = {".", ".."};
        for (const auto& [name, contents] : files_) names.push_back(name);
        std::vector<char> out;
        // The offset is the index of the next name, as handed out in dirent.off. Past the last
        // name the reply is empty, which marks the end of the directory.
        for (size_t i = read_in.offset; i < names.size(); ++i) {
          // A 7-letter name takes 24 + 7 = 31 bytes, padded to 32.
          const size_t record = FUSE_DIRENT_ALIGN(FUSE_NAME_OFFSET + names[i].size());
          // A record that does not fit waits for the next request, which resumes at its index.
          if (out.size() + record > read_in.size) break;
          std::vector<char> entry(record, '\0');
          fuse_dirent dirent = {};
          dirent.ino = i < 2 ? FUSE_ROOT_ID : node_of(i - 2);
          dirent.off = i + 1;
          dirent.namelen = static_cast<uint32_t>(names[i].size());
          dirent.type = i < 2 ? DT_DIR : DT_REG;
          std::memcpy(entry.data(), &dirent, FUSE_NAME_OFFSET);
          std::memcpy(entry.data() + FUSE_NAME_OFFSET, names[i].data(), names[i].size());
          out.insert(out.end(), entry.begin(), entry.end());
        }
        answer(in.unique, 0, out.data(), out.size());
        break;
      }
      case FUSE_READ: {
        if (is_file && files_[file].first == hung_name_) {
          // Never answered while the drive is mounted.
          const std::lock_guard<std::mutex> lock(mutex_);
          unanswered_.push_back(in.unique);
          ++hung_reads_;
          break;
        }
        fuse_read_in read_in = {};
        std::memcpy(&read_in, body, sizeof read_in);
        const std::string& contents = is_file ? files_[file].second : std::string();
        // Both ends are clamped: for 8 bytes of contents, offset 0 and size 4096 give 8 bytes,
        // while offset 4096 gives none, which means end of file.
        const size_t from = std::min<size_t>(read_in.offset, contents.size());
        const size_t length = std::min<size_t>(read_in.size, contents.size() - from);
        answer(in.unique, 0, contents.data() + from, length);
        break;
      }
      case FUSE_FORGET:
      case FUSE_BATCH_FORGET:
      case FUSE_INTERRUPT:
        break;  // no answer is ever given to these
      case FUSE_RELEASE:
      case FUSE_RELEASEDIR:
      case FUSE_FLUSH:
        answer(in.unique, 0);
        break;
      case FUSE_STATFS: {
        fuse_statfs_out out = {};
        out.st.bsize = out.st.frsize = 4096;
        out.st.namelen = 255;
        answer(in.unique, 0, &out, sizeof out);
        break;
      }
      case FUSE_DESTROY:
        answer(in.unique, 0);
        return;
      case FUSE_CREATE:
      case FUSE_MKNOD:
      case FUSE_MKDIR:
      case FUSE_UNLINK:
      case FUSE_RENAME:
      case FUSE_SETATTR:
        answer(in.unique, EROFS);
        break;
      // ENOSYS tells the kernel that the operation is not supported; leaving it unanswered would
      // block the caller.
      default:
        answer(in.unique, ENOSYS);
        break;
    }
  }
}
