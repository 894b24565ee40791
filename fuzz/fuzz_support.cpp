/*
 * Makes one temporary directory tree per process, maps the DOS drives A: and C: onto it and puts
 * the global state back between inputs. Setup must come first: it fills the root path and drive
 * table that the later file writes and drive resets build on. Failures of the harness itself print
 * a message and abort, so that they can't pass for a clean run. The UTF-8 check uses none of this
 * shared state.
 */
#include "fuzz_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "common/state.h"
#include "platform/console/console_wiring.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_host.h"
#include "platform/testing.h"
#include "titles/catalogue.h"

namespace {

std::string g_root;
std::vector<DriveMapping> g_drives;

[[noreturn]] void throw_exit(int status) { throw FuzzExit{status}; }

void remove_tree() {
  // Runs at normal exit only: abort skips atexit handlers, so a broken property leaves its tree on
  // disk.
  if (g_root.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(g_root, ignored);
}

std::string make_root() {
  // A memory file system keeps the file-reading targets fast.
  std::vector<std::string> bases = {"/dev/shm"};
  if (const char* tmp = std::getenv("TMPDIR")) bases.emplace_back(tmp);
  bases.emplace_back("/tmp");
  for (const std::string& base : bases) {
    std::string pattern = base + "/pikosel-fuzz-XXXXXX";
    // mkdtemp overwrites the X's in place, so pattern then holds the real path. A base that is
    // missing or not writable just passes the turn to the next.
    if (mkdtemp(pattern.data()) != nullptr) return pattern;
  }
  std::perror("fuzz: mkdtemp");
  std::abort();
}

void make_dir(const std::string& relative) {
  std::error_code error;
  std::filesystem::create_directories(g_root + "/" + relative, error);
  if (error) {
    std::fprintf(stderr, "fuzz: cannot make %s: %s\n", relative.c_str(), error.message().c_str());
    std::abort();
  }
}

}  // namespace

void fuzz_setup() {
  if (!g_root.empty()) return;
  g_root = make_root();
  // Registered after g_root was constructed, so the handler runs before that string is destroyed.
  std::atexit(remove_tree);
  make_dir("A/LOGO/SUB");
  make_dir("C/DATA");
  fuzz_write_file("A/LOGO/KAME.LG", "to kame\nend\n");
  g_drives = {{'A', g_root + "/A"}, {'C', g_root + "/C"}};
  test_platform::set_exit_hook(throw_exit);
  // The system's screen output goes to /dev/null as plain bytes: drawing it
  // into a screen model costs far more than the parsing under test (the
  // screen model has a target of its own).
  if (std::freopen("/dev/null", "w", stdout) == nullptr || !console_open(ConsoleMode::pc98)) {
    std::fprintf(stderr, "fuzz: cannot send the console to /dev/null\n");
    std::abort();
  }
  fuzz_reset_drives();
  fuzz_reset();
}

void fuzz_reset_drives() {
  std::string error;
  if (!dos_configure(g_drives, g_root + "/A/LOGO", &error)) {
    std::fprintf(stderr, "fuzz: dos_configure: %s\n", error.c_str());
    std::abort();
  }
}

void fuzz_reset() {
  reset_global_state();
  test_platform::reset_keyboard();
}

void fuzz_write_file(const std::string& relative, std::string_view bytes) {
  // Truncating matters: a short input must not keep the tail of a longer one before it.
  std::ofstream out(g_root + "/" + relative, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "fuzz: cannot write %s\n", relative.c_str());
    std::abort();
  }
}

void fuzz_free_titles() {
  free_titles();
  // With -1 a loop up to and including title_last visits no freed entry.
  g_state.title_last = -1;
}

bool fuzz_valid_utf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    auto b = static_cast<unsigned char>(text[i]);
    size_t n = 0;
    uint32_t code = 0;
    uint32_t least = 0;
    if (b < 0x80) {
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      n = 1, code = b & 0x1F, least = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      n = 2, code = b & 0x0F, least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      n = 3, code = b & 0x07, least = 0x10000;
    } else {
      return false;
    }
    // i + n is the index of the last byte needed: E3 81 at the end of the text gives 0 + 2 >= 2
    // and fails before any read past it.
    if (i + n >= text.size()) return false;
    for (size_t k = 1; k <= n; ++k) {
      auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      code = (code << 6) | (c & 0x3F);
    }
    // The bit patterns alone let these through: E0 80 80 decodes to 0, below 0x800, ED A0 80 to
    // the surrogate D800, and F4 90 80 80 to 110000.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

void fuzz_fail(const char* file, int line, const char* what) {
  std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, what);
  std::abort();
}

// Every target starts the same way; libFuzzer calls this once per process.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_setup();
  return 0;
}
