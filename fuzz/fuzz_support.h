// What the fuzz targets share: one temporary drive tree per process, a
// fresh state per input, and an exit that returns to the target instead of
// ending the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// Thrown by the exit hook: the system ended the program with this status.
struct FuzzExit {
  int status;
};

// Once per process (from LLVMFuzzerInitialize, defined with it): the console's output to /dev/null, the scripted
// keyboard, the exit hook, and the drives of the tree: A: (current, at
// A:\LOGO, with LOGO\SUB and a file KAME.LG in it) and C: (with DATA).
void fuzz_setup();
// Per input: the initial global state and an empty keyboard queue.
void fuzz_reset();
// The drive table as at start (current directories included).
void fuzz_reset_drives();
// Writes bytes to a file of the tree (host path relative to the tree).
void fuzz_write_file(const std::string& relative, std::string_view bytes);
// Frees the catalogue arrays of g_state and clears their fields.
void fuzz_free_titles();

// True when the bytes are well-formed UTF-8 (no surrogates, overlongs or
// code points above U+10FFFF).
bool fuzz_valid_utf8(std::string_view text);

// A broken property: reported, then the process aborts (a libFuzzer finding).
[[noreturn]] void fuzz_fail(const char* file, int line, const char* what);
#define FUZZ_CHECK(condition) ((condition) ? static_cast<void>(0) : fuzz_fail(__FILE__, __LINE__, #condition))
