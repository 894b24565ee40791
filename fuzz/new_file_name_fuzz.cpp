// Typed answers to the new-file prompt: refused until one is good or blank;
// a good one is the list directory, a short name and ".lg".
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <memory>
#include <string>

#include "common/state.h"
#include "common/text.h"
#include "control/new_file.h"
#include "fuzz_support.h"
#include "platform/testing.h"

namespace {

const char* const LIST_DIRS[] = {"A:\\LOGO\\", "A:\\", "C:\\",
                                 "A:\\LOGO\\SUB\\ABCDEFGH.IJK\\ABCDEFGH.IJK\\ABCDEFGH.IJK\\ABCDEFGH.IJK\\ABCDEFG\\"};

bool is_lead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Bytes after the last colon or backslash outside double-byte characters.
size_t file_part_length(const char* name) {
  const char* part = name;
  for (const char* p = name; *p != '\0'; ++p) {
    if (is_lead(static_cast<unsigned char>(*p)) && p[1] != '\0') {
      ++p;
    } else if (*p == ':' || *p == '\\') {
      part = p + 1;
    }
  }
  return std::strlen(part);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_reset();
  FuzzedDataProvider input(data, size);
  const char* list_dir = LIST_DIRS[input.ConsumeIntegralInRange<size_t>(0, std::size(LIST_DIRS) - 1)];
  copy_text(g_state.list_dir, list_dir);
  // Up to four answers, one a line of the input.
  std::string rest = input.ConsumeRemainingBytesAsString();
  for (int answers = 0; answers < 4 && !rest.empty(); ++answers) {
    size_t end = rest.find('\n');
    std::string answer = rest.substr(0, end);
    answer = answer.substr(0, answer.find('\0'));
    test_platform::push_line(answer);
    rest = end == std::string::npos ? "" : rest.substr(end + 1);
  }

  auto result = std::make_unique<char[]>(LINE_SIZE);
  ask_new_file_name(result.get());
  size_t length = std::strlen(result.get());
  FUZZ_CHECK(length < static_cast<size_t>(LINE_SIZE));
  if (length == 0) return 0;
  size_t prefix = std::strlen(list_dir);
  FUZZ_CHECK(std::strncmp(result.get(), list_dir, prefix) == 0);
  FUZZ_CHECK(length >= prefix + 3 && std::strcmp(result.get() + length - 3, ".lg") == 0);
  FUZZ_CHECK(file_part_length(result.get() + prefix) <= 11);
  return 0;
}
