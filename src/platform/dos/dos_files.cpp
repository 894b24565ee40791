// Text-mode file streams by DOS path. A written file goes to a temporary
// file beside its target and replaces it only once every byte is on disk.
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codeset/sjis.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_attributes.h"
#include "platform/dos/dos_directory.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_paths.h"

struct DosFile {
  FILE* stream = nullptr;
  bool writing = false;
  bool failed = false;      // a write went wrong: the target is kept
  bool at_end = false;      // Ctrl-Z ends a text file
  std::string target;       // host file that the written file replaces
  std::string temporary;    // host file being written
  bool replaces = false;    // target exists: keep its mode and owner
  struct stat previous {};
  // Read ahead in large blocks, so that a line is scanned, not read byte by byte.
  std::vector<char> input;
  size_t input_at = 0;
  size_t input_end = 0;
  bool input_done = false;  // end of the file (or an error) seen: no more reads
  // While a written file exists beside its target, the signals that end the
  // program wait: it ends after the file took its place or was removed, so
  // it never leaves a temporary file behind.
  sigset_t held_mask {};
  bool holding_signals = false;
};

namespace {

constexpr int end_of_file_mark = 0x1A;

std::string parent_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string joined(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

mode_t new_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The entry a DOS path names in its directory; null with *fields set when
// the name is valid but absent. Returns 0, path_not_found for a bad
// directory, file_not_found for a bad name.
int locate_file(const char* path, DosLocation* dir, std::shared_ptr<const DosListing>* listing,
                const DosEntry** entry, FcbName* fields) {
  std::string last;
  if (path == nullptr || dos_locate_parent(path, dir, &last) != 0) return dos_error::path_not_found;
  if (last == "." || last == ".." || !fcb_from_element(last, false, fields)) return dos_error::file_not_found;
  *listing = dos_listing(dir->root, dir->host_dir());
  if (*listing == nullptr) return dos_error::path_not_found;
  *entry = (*listing)->find(*fields);
  return 0;
}

// Where a file of these fields that dir does not hold yet is created: it is
// named as DOS names it, unless the host already holds an entry of that
// name that DOS sees under another (then it would be lost). False when no
// such file can be made.
bool new_file_target(const DosLocation& dir, const FcbName& fields, std::string* target) {
  const std::string dos_name = dos_name_from_fcb(fields);
  const std::string host_name = sjis_to_utf8(dos_name);
  // A name whose host form would come back as another DOS name could not
  // be found again under the name it was created with.
  std::string back;
  if (!utf8_to_sjis(host_name, &back) || dos_upper(back) != dos_name) return false;
  *target = joined(dir.host_dir(), host_name);
  struct stat existing {};
  return lstat(target->c_str(), &existing) != 0;
}

DosFile* open_for_reading(const char* path) {
  DosLocation dir;
  std::shared_ptr<const DosListing> listing;
  const DosEntry* entry = nullptr;
  FcbName fields;
  if (locate_file(path, &dir, &listing, &entry, &fields) != 0 || entry == nullptr || entry->is_directory) return nullptr;
  FILE* stream = std::fopen(listing->host_path(*entry).c_str(), "rbe");
  if (stream == nullptr) return nullptr;
  auto* file = new DosFile;
  file->stream = stream;
  return file;
}

void hold_ending_signals(DosFile* file) {
  sigset_t ending;
  sigemptyset(&ending);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGTSTP}) sigaddset(&ending, signal_number);
  file->holding_signals = pthread_sigmask(SIG_BLOCK, &ending, &file->held_mask) == 0;
}

void release_ending_signals(DosFile* file) {
  if (file->holding_signals) pthread_sigmask(SIG_SETMASK, &file->held_mask, nullptr);
  file->holding_signals = false;
}

// The temporary file beside file->target, with the ending signals held
// until dos_close; false when it cannot be made.
bool start_writing(DosFile* file) {
  std::string pattern = joined(parent_of(file->target), ".pikosel-XXXXXX");
  hold_ending_signals(file);
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    release_ending_signals(file);
    return false;
  }
  file->temporary = pattern;
  file->stream = fdopen(fd, "wb");
  if (file->stream == nullptr) {
    close(fd);
    unlink(file->temporary.c_str());
    release_ending_signals(file);
    return false;
  }
  file->writing = true;
  return true;
}

DosFile* open_for_writing(const char* path) {
  DosLocation dir;
  std::shared_ptr<const DosListing> listing;
  const DosEntry* entry = nullptr;
  FcbName fields;
  if (locate_file(path, &dir, &listing, &entry, &fields) != 0) return nullptr;
  auto file = std::make_unique<DosFile>();
  if (entry != nullptr) {
    // Attributes as they are now, not as the listing last saw them.
    file->target = listing->host_path(*entry);
    const uint8_t attributes = dos_attributes_of(file->target, entry->host_name, entry->is_directory, listing->on_vfat);
    if (entry->is_directory || (attributes & dos_attr::read_only) != 0) return nullptr;
    file->replaces = stat(file->target.c_str(), &file->previous) == 0;
  } else if (!new_file_target(dir, fields, &file->target)) {
    return nullptr;
  }
  if (!start_writing(file.get())) return nullptr;
  return file.release();
}

// A new file never replaces one that appeared meanwhile.
bool move_into_place(const DosFile& file) {
  if (file.replaces) return std::rename(file.temporary.c_str(), file.target.c_str()) == 0;
  if (renameat2(AT_FDCWD, file.temporary.c_str(), AT_FDCWD, file.target.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without that flag: a hard link fails when the name is taken.
  if (link(file.temporary.c_str(), file.target.c_str()) != 0) return false;
  unlink(file.temporary.c_str());
  return true;
}

// Makes the written file the target: every byte on disk, the old mode and
// owner kept, then one rename.
bool commit(DosFile* file) {
  const int fd = fileno(file->stream);
  bool ok = !file->failed && std::fflush(file->stream) == 0 && std::ferror(file->stream) == 0;
  if (ok && file->replaces) {
    ok = fchmod(fd, file->previous.st_mode & 07777) == 0;
    if (ok && fchown(fd, file->previous.st_uid, file->previous.st_gid) != 0) {
      // Only the owner may give a file away; the new file stays the user's.
    }
  } else if (ok) {
    ok = fchmod(fd, new_file_mode()) == 0;
  }
  ok = ok && fsync(fd) == 0;
  ok = std::fclose(file->stream) == 0 && ok;
  file->stream = nullptr;
  ok = ok && move_into_place(*file);
  if (!ok) {
    unlink(file->temporary.c_str());
    return false;
  }
  const int dir_fd = open(parent_of(file->target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    fsync(dir_fd);
    close(dir_fd);
  }
  return true;
}

// Every byte of text, each LF as CR LF; a failure is kept for dos_close.
int write_text(DosFile* file, std::string_view text) {
  if (file == nullptr || !file->writing) return -1;
  for (const char c : text) {
    if (c == '\n' && std::putc('\r', file->stream) == EOF) file->failed = true;
    if (std::putc(c, file->stream) == EOF) file->failed = true;
  }
  return file->failed ? -1 : 0;
}

}  // namespace

int16_t dos_host_path(const char* dos_path, std::string* host_path) {
  DosLocation dir;
  std::shared_ptr<const DosListing> listing;
  const DosEntry* entry = nullptr;
  FcbName fields;
  const int located = locate_file(dos_path, &dir, &listing, &entry, &fields);
  if (located != 0) return static_cast<int16_t>(located);
  std::string target;
  if (entry != nullptr) {
    target = listing->host_path(*entry);
  } else if (!new_file_target(dir, fields, &target)) {
    return dos_error::access_denied;
  }
  *host_path = std::move(target);
  return 0;
}

bool dos_replace_host_file(const std::string& host_path, std::string_view bytes) {
  auto file = std::make_unique<DosFile>();
  file->target = host_path;
  file->replaces = stat(host_path.c_str(), &file->previous) == 0;
  if (file->replaces && !S_ISREG(file->previous.st_mode)) {
    errno = S_ISDIR(file->previous.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  if (!start_writing(file.get())) return false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file->stream) != bytes.size()) file->failed = true;
  const bool committed = commit(file.get());
  const int failure = errno;
  release_ending_signals(file.get());
  errno = failure;
  return committed;
}

DosFile* dos_open(const char* path, const char* mode) {
  if (mode == nullptr) return nullptr;
  const std::string_view kind = mode;
  if (kind == "r" || kind == "rt") return open_for_reading(path);
  if (kind == "w" || kind == "wt") return open_for_writing(path);
  return nullptr;
}

namespace {

constexpr size_t read_block = 65536;

// More input into the read-ahead; false at the end of the file.
bool refill(DosFile* file) {
  if (file->input_done) return false;
  if (file->input.empty()) file->input.resize(read_block);
  const size_t got = std::fread(file->input.data(), 1, file->input.size(), file->stream);
  file->input_at = 0;
  file->input_end = got;
  if (got == 0) file->input_done = true;
  return got != 0;
}

bool has_input(DosFile* file) { return file->input_at < file->input_end || refill(file); }

}  // namespace

char* dos_read_line(char* buf, int size, DosFile* file) {
  if (buf == nullptr || size <= 0 || file == nullptr || file->writing || file->at_end) return nullptr;
  const size_t limit = static_cast<size_t>(size) - 1;
  size_t used = 0;
  while (used < limit && has_input(file)) {
    // The bytes before the next line feed, CR or Ctrl-Z go over at once.
    const char* from = file->input.data() + file->input_at;
    const size_t span = std::min(file->input_end - file->input_at, limit - used);
    size_t plain = span;
    for (const char stop : {'\n', '\r', static_cast<char>(end_of_file_mark)}) {
      if (const void* found = std::memchr(from, stop, plain)) plain = static_cast<size_t>(static_cast<const char*>(found) - from);
    }
    std::memcpy(buf + used, from, plain);
    used += plain;
    file->input_at += plain;
    if (plain == span) continue;
    const char c = from[plain];
    ++file->input_at;
    if (c == end_of_file_mark) {
      file->at_end = true;
      break;
    }
    // CR LF is one line feed; a CR alone stays.
    if (c == '\r' && !(has_input(file) && file->input[file->input_at] == '\n')) {
      buf[used++] = '\r';
      continue;
    }
    if (c == '\r') ++file->input_at;
    buf[used++] = '\n';
    break;
  }
  if (used == 0 && size > 1) return nullptr;
  buf[used] = 0;
  return buf;
}

int dos_write(DosFile* file, const char* text) {
  if (text == nullptr) return -1;
  return write_text(file, text);
}

int dos_printf(DosFile* file, const char* fmt, ...) {
  if (file == nullptr || fmt == nullptr) return -1;
  va_list args;
  va_start(args, fmt);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, fmt, args);
  va_end(args);
  if (length < 0) {
    va_end(again);
    return -1;
  }
  std::string text(static_cast<size_t>(length), '\0');
  std::vsnprintf(text.data(), text.size() + 1, fmt, again);
  va_end(again);
  return write_text(file, text) < 0 ? -1 : length;
}

int dos_close(DosFile* file) {
  if (file == nullptr) return -1;
  int result = 0;
  if (file->writing) {
    result = commit(file) ? 0 : -1;
    release_ending_signals(file);
  } else if (std::fclose(file->stream) != 0) {
    result = -1;
  }
  delete file;
  return result;
}
