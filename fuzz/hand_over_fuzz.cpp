// TEMP.$$$ as the start-up reads it; a record that reads well is written
// back and must read the same.
#include <cstring>
#include <memory>
#include <string>

#include "common/state.h"
#include "common/text.h"
#include "control/hand_over.h"
#include "fuzz_support.h"

namespace {

const char* const HAND_OVER = "A:\\LOGO\\TEMP.$$$";

bool has_control_byte(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    if (static_cast<unsigned char>(*p) < 0x20) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_reset();
  fuzz_write_file("A/LOGO/TEMP.$$$", std::string_view(reinterpret_cast<const char*>(data), size));

  // Exactly the caller's 128 bytes, so that a write past them is caught.
  auto picked = std::make_unique<char[]>(LINE_SIZE);
  read_hand_over_file(HAND_OVER, picked.get());
  FUZZ_CHECK(g_state.source_mode >= SOURCE_START_DIRECTORY && g_state.source_mode < SOURCE_MODE_COUNT);
  FUZZ_CHECK(std::memchr(picked.get(), '\0', LINE_SIZE) != nullptr);
  if (g_state.source_mode != SOURCE_START_DIRECTORY) FUZZ_CHECK(picked[0] != '\0');

  // A specified directory that fits the list directory survives a write
  // and a read unchanged.
  if (g_state.source_mode == SOURCE_SPECIFIED_DIRECTORY && std::strlen(picked.get()) < static_cast<size_t>(PATH_SIZE) &&
      !has_control_byte(picked.get())) {
    std::string saved = picked.get();
    copy_text(g_state.list_dir, saved.c_str());
    FUZZ_CHECK(write_hand_over_file(HAND_OVER, WITHOUT_STARTUP, "load", "") == 0);
    g_state.source_mode = SOURCE_START_DIRECTORY;
    auto again = std::make_unique<char[]>(LINE_SIZE);
    read_hand_over_file(HAND_OVER, again.get());
    FUZZ_CHECK(g_state.source_mode == SOURCE_SPECIFIED_DIRECTORY);
    FUZZ_CHECK(saved == again.get());
  }
  return 0;
}
