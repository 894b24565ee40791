// A drive list as typed (or as saved letters): cut into words and
// parsed into drive_list, twice, and kept and put back.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <memory>
#include <string>

#include "common/state.h"
#include "fuzz_support.h"
#include "sources/drive_words.h"

namespace {

void check_drive_list(char highest_letter) {
  bool seen[DRIVE_SLOTS] = {};
  int n = 0;
  while (n <= DRIVE_SLOTS && g_state.drive_list[n] != DRIVE_END) {
    int drive = g_state.drive_list[n];
    FUZZ_CHECK(drive >= 0 && drive < DRIVE_SLOTS);
    FUZZ_CHECK(drive <= highest_letter - 'A');
    FUZZ_CHECK(!seen[drive]);
    seen[drive] = true;
    ++n;
  }
  FUZZ_CHECK(n <= DRIVE_SLOTS);
  FUZZ_CHECK(drive_list_length() == n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_reset();
  FuzzedDataProvider input(data, size);
  char highest = static_cast<char>('A' + input.ConsumeIntegralInRange(0, 25));
  bool saved = input.ConsumeBool();
  std::string text = input.ConsumeRemainingBytesAsString();
  text = text.substr(0, text.find('\0'));

  auto line = std::make_unique<char[]>(DRIVE_LINE_SIZE);
  if (saved) {
    // The letters of the hand-over file; at most 64 fit the line.
    int16_t result = saved_letters_to_line(text.c_str(), line.get());
    FUZZ_CHECK(result == (text.size() <= 64 ? 0 : -1));
    FUZZ_CHECK(std::strlen(line.get()) == (result == 0 ? 2 * text.size() : 0));
  } else {
    text = text.substr(0, DRIVE_LINE_SIZE - 1);
    std::memcpy(line.get(), text.c_str(), text.size() + 1);
  }

  int16_t word_end = cut_drive_words(line.get());
  FUZZ_CHECK(word_end >= 1 && word_end <= DRIVE_TOKEN_SLOTS);
  for (int slot = 1; slot < word_end; ++slot) {
    const char* word = g_state.drive_tokens[slot];
    FUZZ_CHECK(word >= line.get() && word < line.get() + DRIVE_LINE_SIZE);
    FUZZ_CHECK(word[0] != '\0' && std::strchr(word, ' ') == nullptr);
  }

  int16_t error_flag = -1;
  parse_drive_spec(word_end, highest, &error_flag);
  FUZZ_CHECK(error_flag == 0 || error_flag == 1);
  check_drive_list(highest);

  // Parsing the same words again names no new drive.
  int8_t kept[DRIVE_SLOTS + 1];
  keep_drive_list(DRIVE_LIST_TO_BUFFER, kept);
  int16_t again_flag = -1;
  parse_drive_spec(word_end, highest, &again_flag);
  FUZZ_CHECK(again_flag == error_flag);
  FUZZ_CHECK(std::memcmp(kept, g_state.drive_list, static_cast<size_t>(drive_list_length() + 1)) == 0);

  // The kept copy puts the list back.
  g_state.drive_list[0] = DRIVE_END;
  keep_drive_list(DRIVE_LIST_FROM_BUFFER, kept);
  check_drive_list(highest);
  for (int i = 0; i <= drive_list_length(); ++i) FUZZ_CHECK(kept[i] == g_state.drive_list[i]);
  return 0;
}
