// Text-mode file streams by DOS path. A written file goes to a temporary
// file beside its target (unnamed where the file system allows) and
// replaces it only once every byte is on disk.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codeset/formatted.h"
#include "platform/codeset/sjis.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_attributes.h"
#include "platform/dos/dos_directory.h"
#include "platform/dos/dos_host.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_paths.h"
#include "platform/process/pending_write.h"
#include "platform/process/signals_held.h"

struct DosFile {
  FILE* stream = nullptr;
  bool writing = false;
  bool failed = false;    // a write went wrong: the target is kept
  bool at_end = false;    // Ctrl-Z ends a text file
  std::string target;     // host file that the written file replaces
  std::string temporary;  // host file being written, while it has a name
  bool replaces = false;  // target exists: keep its mode and owner
  struct stat previous {};
  // Read ahead in large blocks, so that a line is scanned, not read byte by byte.
  std::vector<char> input;
  size_t input_at = 0;
  size_t input_end = 0;
  bool input_done = false;  // end of the file (or an error) seen: no more reads
  // The file being written has no name until it takes its place, where the
  // file system allows; elsewhere its name begins with leftover_prefix.
  bool unnamed = false;
  // A file kept elsewhere (dos_keep_elsewhere): a failed write is told, not
  // returned; discarding: the write goes nowhere at all.
  bool kept_elsewhere = false;
  bool discarding = false;
};

namespace {

constexpr int end_of_file_mark = 0x1A;

mode_t new_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The entry a DOS path names in its directory: *found false, with *fields
// set, when the name is valid but absent. Returns 0, path_not_found for a
// bad directory, file_not_found for a bad name.
int locate_file(const char* path, DosLocation* dir, std::shared_ptr<const DosListing>* listing, DosEntry* entry,
                bool* found, FcbName* fields) {
  std::string last;
  if (path == nullptr || dos_locate_parent(path, dir, &last) != 0) return dos_error::path_not_found;
  if (last == "." || last == ".." || !fcb_from_element(last, false, fields)) return dos_error::file_not_found;
  *listing = dos_listing(*dir->root, dir->host_dir());
  if (*listing == nullptr) return dos_error::path_not_found;
  *found = (*listing)->find(*fields, entry);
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

// The one DOS file kept at another host path, and who is told of trouble.
struct KeptElsewhere {
  bool active = false;
  std::string host_dir;  // canonical host directory of its own place
  std::string dos_name;
  std::string host_path;  // where it is kept; empty: nowhere
  void (*trouble)(int error, bool writing) = nullptr;
};

KeptElsewhere g_kept;

// The file a DOS path names, as the kept file is told: the host directory
// of its own place and its DOS name. False when the path names no file.
bool file_place(const char* path, std::string* host_dir, std::string* dos_name) {
  DosLocation dir;
  std::string last;
  FcbName fields;
  if (path == nullptr || dos_locate_parent(path, &dir, &last) != 0 || !fcb_from_element(last, false, &fields)) {
    return false;
  }
  *host_dir = dir.host_dir();
  *dos_name = dos_name_from_fcb(fields);
  return true;
}

// Whether path names the file kept elsewhere.
bool is_kept_elsewhere(const char* path) {
  if (!g_kept.active) return false;
  std::string host_dir;
  std::string dos_name;
  return file_place(path, &host_dir, &dos_name) && host_dir == g_kept.host_dir && dos_name == g_kept.dos_name;
}

void tell_kept_trouble(int error, bool writing) {
  if (g_kept.trouble != nullptr) g_kept.trouble(error, writing);
}

// The kept file, or null when there is none (first runs) or it cannot be
// read (told).
DosFile* open_kept_for_reading() {
  if (g_kept.host_path.empty()) return nullptr;
  FILE* stream = std::fopen(g_kept.host_path.c_str(), "rbe");
  struct stat info {};
  if (stream != nullptr && fstat(fileno(stream), &info) == 0 && S_ISREG(info.st_mode)) {
    auto* file = new DosFile;
    file->stream = stream;
    return file;
  }
  const int error = stream != nullptr ? EISDIR : errno;
  if (stream != nullptr) std::fclose(stream);
  // No record yet, or no directory for it yet: a first run.
  if (error != ENOENT && error != ENOTDIR) tell_kept_trouble(error, false);
  return nullptr;
}

DosFile* open_for_reading(const char* path) {
  if (is_kept_elsewhere(path)) return open_kept_for_reading();
  DosLocation dir;
  std::shared_ptr<const DosListing> listing;
  DosEntry entry;
  bool found = false;
  FcbName fields;
  if (locate_file(path, &dir, &listing, &entry, &found, &fields) != 0 || !found || listing->is_directory(entry)) {
    return nullptr;
  }
  FILE* stream = std::fopen(listing->host_path(entry).c_str(), "rbe");
  if (stream == nullptr) return nullptr;
  auto* file = new DosFile;
  file->stream = stream;
  return file;
}

// This host's name as it goes into a file name: letters, digits, hyphens.
const std::string& host_tag() {
  static const std::string tag = [] {
    char host[HOST_NAME_MAX + 1] = "";
    if (gethostname(host, sizeof host) != 0) host[0] = '\0';
    host[HOST_NAME_MAX] = '\0';
    std::string kept;
    for (const char* p = host; *p != '\0' && kept.size() < 32; ++p) {
      const unsigned char c = static_cast<unsigned char>(*p);
      if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-') kept += *p;
    }
    return kept;
  }();
  return tag;
}

constexpr const char LEFTOVER_START[] = ".pikosel-";
constexpr size_t RANDOM_LENGTH = 6;

// ".pikosel-<pid>.<host>-", then six random characters: the name of a
// temporary file tells a later start whose it was (a dead writer's file
// goes at once, any other after a minute).
const std::string& leftover_prefix() {
  static const std::string prefix = LEFTOVER_START + std::to_string(getpid()) + "." + host_tag() + "-";
  return prefix;
}

// Six characters for a new temporary name; mkostemp's own are not to be had
// for a name given to a file that exists already.
std::string random_suffix() {
  static std::minstd_rand next(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count() ^
                                                     (static_cast<long>(getpid()) << 16)));
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix;
  for (size_t i = 0; i < RANDOM_LENGTH; ++i) suffix += letters[next() % (sizeof letters - 1)];
  return suffix;
}

std::string descriptor_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// An unnamed file in dir, or -1 where the file system (or a missing /proc,
// through which it gets its name) does not allow one.
int open_unnamed(const std::string& dir) {
  const int fd = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  if (access(descriptor_path(fd).c_str(), F_OK) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A file named for a later start to clear, should this run be killed.
int open_named(const std::string& dir, std::string* name) {
  std::string pattern = joined(dir, leftover_prefix() + "XXXXXX");
  const SignalsHeld held;
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  if (!pending_write_named(pattern.c_str())) {
    close(fd);
    unlink(pattern.c_str());
    return -1;
  }
  *name = std::move(pattern);
  return fd;
}

// The written file is given up: a name it has goes.
void discard(DosFile* file) {
  if (file->stream != nullptr) std::fclose(file->stream);
  file->stream = nullptr;
  if (!file->temporary.empty()) {
    const SignalsHeld held;
    unlink(file->temporary.c_str());
    pending_write_unnamed();
    file->temporary.clear();
  }
}

// The file being written beside file->target: unnamed where the file
// system allows it, else under a name a later start clears; false when it
// cannot be made.
bool start_writing(DosFile* file) {
  const std::string host_dir = parent_of(file->target);
  int fd = open_unnamed(host_dir);
  file->unnamed = fd >= 0;
  if (fd < 0) fd = open_named(host_dir, &file->temporary);
  if (fd < 0) return false;
  file->stream = fdopen(fd, "wb");
  if (file->stream == nullptr) {
    close(fd);
    discard(file);
    return false;
  }
  file->writing = true;
  return true;
}

// Each missing directory of host_dir made, mode 700, as a place for state.
bool make_directories(const std::string& host_dir) {
  struct stat info {};
  if (stat(host_dir.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  if (errno != ENOENT) return false;
  const std::string up = parent_of(host_dir);
  if (up != host_dir && !make_directories(up)) return false;
  return mkdir(host_dir.c_str(), 0700) == 0 || errno == EEXIST;
}

// A write of the kept file: at its host path, or, where that cannot be, a
// write that goes nowhere, its trouble told.
DosFile* open_kept_for_writing() {
  auto file = std::make_unique<DosFile>();
  file->writing = true;
  file->kept_elsewhere = true;
  file->target = g_kept.host_path;
  int error = ENOENT;
  if (!file->target.empty() && make_directories(parent_of(file->target))) {
    file->replaces = stat(file->target.c_str(), &file->previous) == 0;
    error = file->replaces && !S_ISREG(file->previous.st_mode) ? EISDIR : 0;
    if (error == 0 && start_writing(file.get())) return file.release();
    if (error == 0) error = errno;
  } else if (!file->target.empty()) {
    error = errno;
  }
  tell_kept_trouble(error, true);
  file->discarding = true;
  return file.release();
}

DosFile* open_for_writing(const char* path) {
  if (is_kept_elsewhere(path)) return open_kept_for_writing();
  DosLocation dir;
  std::shared_ptr<const DosListing> listing;
  DosEntry entry;
  bool found = false;
  FcbName fields;
  if (locate_file(path, &dir, &listing, &entry, &found, &fields) != 0) return nullptr;
  auto file = std::make_unique<DosFile>();
  if (found) {
    // Attributes as they are now, not as the listing last saw them.
    file->target = listing->host_path(entry);
    const bool directory = listing->is_directory(entry);
    const uint8_t attributes =
        dos_attributes_of(file->target, listing->host_name(entry).data(), directory, *listing->facts);
    if (directory || (attributes & dos_attr::read_only) != 0) return nullptr;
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

// The unnamed file gets its name: at once the target's for a new file (the
// link fails when the name is taken), else a temporary one, then a rename.
bool name_into_place(DosFile* file) {
  const std::string from = descriptor_path(fileno(file->stream));
  if (!file->replaces) return linkat(AT_FDCWD, from.c_str(), AT_FDCWD, file->target.c_str(), AT_SYMLINK_FOLLOW) == 0;
  const std::string dir = parent_of(file->target);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = joined(dir, leftover_prefix() + random_suffix());
    if (!pending_write_named(name.c_str())) return false;
    if (linkat(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      pending_write_unnamed();
      if (errno == EEXIST) continue;
      return false;
    }
    file->temporary = name;
    return std::rename(name.c_str(), file->target.c_str()) == 0;
  }
  return false;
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
  if (ok) {
    // An ending signal before this point cancels the write; one from here
    // on waits, and finds the file in place and the run to be finished.
    const SignalsHeld held;
    if (file->unnamed) {
      ok = name_into_place(file);
    } else {
      ok = move_into_place(*file);
    }
    if (ok) {
      pending_write_committed();
      pending_write_unnamed();
      file->temporary.clear();
    }
  }
  if (!ok) {
    discard(file);
    return false;
  }
  std::fclose(file->stream);
  file->stream = nullptr;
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
  if (file->discarding) return 0;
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
  DosEntry entry;
  bool found = false;
  FcbName fields;
  const int located = locate_file(dos_path, &dir, &listing, &entry, &found, &fields);
  if (located != 0) return static_cast<int16_t>(located);
  std::string target;
  if (found) {
    target = listing->host_path(entry);
  } else if (!new_file_target(dir, fields, &target)) {
    return dos_error::access_denied;
  }
  *host_path = std::move(target);
  return 0;
}

bool dos_alias_host_name(const char* dos_path, char* out, size_t size) {
  if (out == nullptr || size == 0) return false;
  DosLocation dir;
  std::shared_ptr<const DosListing> listing;
  DosEntry entry;
  bool found = false;
  FcbName fields;
  if (locate_file(dos_path, &dir, &listing, &entry, &found, &fields) != 0 || !found) return false;
  std::string sjis;
  if (host_text_to_sjis(listing->host_name(entry), &sjis) && dos_upper(sjis) == dos_name_text(entry.name)) {
    return false;
  }
  // A name Shift-JIS holds only in part is still told as far as it goes,
  // and cut only between characters.
  size_t length = 0;
  while (length < sjis.size()) {
    const size_t step = sjis_is_lead(static_cast<unsigned char>(sjis[length])) ? 2 : 1;
    if (length + step > std::min(sjis.size(), size - 1)) break;
    length += step;
  }
  if (length == 0) return false;
  std::memcpy(out, sjis.data(), length);
  out[length] = '\0';
  return true;
}

bool dos_replace_host_file(const std::string& host_path, std::string_view bytes) {
  dos_directories_changed();
  auto file = std::make_unique<DosFile>();
  file->target = host_path;
  file->replaces = stat(host_path.c_str(), &file->previous) == 0;
  if (file->replaces && !S_ISREG(file->previous.st_mode)) {
    errno = S_ISDIR(file->previous.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  if (!start_writing(file.get())) return false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file->stream) != bytes.size()) file->failed = true;
  return commit(file.get());
}

DosFile* dos_open(const char* path, const char* mode) {
  if (mode == nullptr) return nullptr;
  const std::string_view kind = mode;
  if (kind == "r" || kind == "rt") return open_for_reading(path);
  if (kind == "w" || kind == "wt") {
    dos_directories_changed();
    return open_for_writing(path);
  }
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

namespace {

// How many bytes of from[0, size) come before the first line feed, CR or
// Ctrl-Z, in one pass for all three.
size_t plain_run(const char* from, size_t size) {
  size_t at = 0;
  for (; at < size; ++at) {
    const char c = from[at];
    if (c == '\n' || c == '\r' || c == static_cast<char>(end_of_file_mark)) break;
  }
  return at;
}

// The next line of at most limit bytes, into buf (or, with no buf, over it);
// how many bytes it has, -1 at the end of the text.
ptrdiff_t next_line(char* buf, size_t limit, DosFile* file) {
  size_t used = 0;
  while (used < limit && has_input(file)) {
    // The bytes before the next line feed, CR or Ctrl-Z go over at once.
    const char* from = file->input.data() + file->input_at;
    const size_t span = std::min(file->input_end - file->input_at, limit - used);
    const size_t plain = plain_run(from, span);
    if (buf != nullptr) std::memcpy(buf + used, from, plain);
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
    const bool alone = c == '\r' && !(has_input(file) && file->input[file->input_at] == '\n');
    if (c == '\r' && !alone) ++file->input_at;
    if (buf != nullptr) buf[used] = alone ? '\r' : '\n';
    ++used;
    if (!alone) break;
  }
  return used == 0 && limit > 0 ? -1 : static_cast<ptrdiff_t>(used);
}

}  // namespace

char* dos_read_line(char* buf, int size, DosFile* file) {
  if (buf == nullptr || size <= 0 || file == nullptr || file->writing || file->at_end) return nullptr;
  const ptrdiff_t used = next_line(buf, static_cast<size_t>(size) - 1, file);
  if (used < 0) return nullptr;
  buf[used] = 0;
  return buf;
}

bool dos_skip_line(int size, DosFile* file) {
  if (size <= 0 || file == nullptr || file->writing || file->at_end) return false;
  return next_line(nullptr, static_cast<size_t>(size) - 1, file) >= 0;
}

int dos_write(DosFile* file, const char* text) {
  if (text == nullptr) return -1;
  return write_text(file, text);
}

int dos_printf(DosFile* file, const char* fmt, ...) {
  if (file == nullptr || fmt == nullptr) return -1;
  va_list args;
  va_start(args, fmt);
  std::string text;
  const int length = vformat(&text, fmt, args);
  va_end(args);
  if (length < 0) return -1;
  return write_text(file, text) < 0 ? -1 : length;
}

int dos_close(DosFile* file) {
  if (file == nullptr) return -1;
  dos_directories_changed();
  int result = 0;
  if (file->discarding) {
    result = 0;
  } else if (file->writing) {
    result = commit(file) ? 0 : -1;
    // Where a kept file is, is the platform's business: the system's
    // write went well.
    if (result != 0 && file->kept_elsewhere) {
      tell_kept_trouble(errno, true);
      result = 0;
    }
  } else if (std::fclose(file->stream) != 0) {
    result = -1;
  }
  delete file;
  return result;
}

namespace {

// Whether a leftover of that name may go: one of a writer of this host that
// is dead goes at once, any other once it is a minute old.
bool leftover_is_stale(const std::string& name, const struct stat& info) {
  constexpr time_t minute = 60;
  if (time(nullptr) - info.st_mtime > minute) return true;
  const std::string_view rest = std::string_view(name).substr(std::strlen(LEFTOVER_START));
  const size_t dot = rest.find('.');
  const std::string host_part = "." + host_tag() + "-";
  if (dot == std::string_view::npos || dot == 0 || dot > 9 ||
      rest.substr(dot).size() != host_part.size() + RANDOM_LENGTH || rest.substr(dot, host_part.size()) != host_part) {
    return false;
  }
  pid_t pid = 0;
  for (const char digit : rest.substr(0, dot)) {
    if (digit < '0' || digit > '9') return false;
    pid = pid * 10 + (digit - '0');
  }
  return kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace

namespace {

// One name of a directory: a leftover of the program's that may go goes.
void clear_if_leftover(const std::string& host_dir, const std::string& name) {
  const std::string_view start = LEFTOVER_START;
  if (name.compare(0, start.size(), start) != 0 || name.size() < start.size() + RANDOM_LENGTH) return;
  const std::string path = joined(host_dir, name);
  struct stat info {};
  // Only the program's own: plain files of this user, never what a link
  // points at.
  if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) return;
  if (leftover_is_stale(name, info)) unlink(path.c_str());
}

}  // namespace

bool dos_keep_elsewhere(const char* dos_path, const std::string& host_path, void (*trouble)(int error, bool writing)) {
  g_kept = KeptElsewhere{};
  std::string host_dir;
  std::string dos_name;
  if (!file_place(dos_path, &host_dir, &dos_name)) return false;
  g_kept = {true, std::move(host_dir), std::move(dos_name), host_path, trouble};
  return true;
}

void dos_clear_host_leftovers(const std::string& host_dir) {
  DIR* dir = opendir(host_dir.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) clear_if_leftover(host_dir, entry->d_name);
  closedir(dir);
}

void dos_clear_leftovers(const char* dos_dir) {
  dos_directories_changed();
  // The names come from the directory's listing, which the search or the
  // file that follows reads anyway: no read of the directory of its own.
  DosLocation dir;
  if (dos_dir == nullptr || dos_locate_directory(dos_dir, &dir) != 0) return;
  const std::shared_ptr<const DosListing> listing = dos_listing(*dir.root, dir.host_dir());
  if (listing == nullptr) return;
  const HostEntries& host = listing->host;
  for (size_t i = 0; i < host.size(); ++i) {
    if (host.kinds[i] == 0) clear_if_leftover(listing->host_dir, std::string(host.name(i)));
  }
}
