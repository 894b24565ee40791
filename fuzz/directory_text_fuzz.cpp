// A typed directory text: the syntax check, the candidate path built from
// it in each list source, the parent references collapsed, and the path
// given to DOS; and the collapse on its own over any text.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <memory>
#include <string>

#include "common/state.h"
#include "common/text.h"
#include "fuzz_support.h"
#include "platform/dos/dos.h"
#include "sources/chosen_dir.h"

namespace {

// The last entry is 72 bytes long, more than the 63 a current directory may have at the end of the
// target. B: is not among the drives fuzz_setup maps.
const char* const LIST_DIRS[] = {"A:\\LOGO\\", "A:\\", "C:\\DATA\\", "B:\\",
                                 "A:\\LOGO\\SUB\\ABCDEFGH.IJK\\ABCDEFGH.IJK\\ABCDEFGH.IJK\\ABCDEFGH.IJK\\ABCDEFG\\"};
const char* const DRIVE_SPECS[] = {"A:", "C:", "B:", ""};

// The heap block is exactly DIRECTORY_LINE_SIZE bytes, so AddressSanitizer can report a write past
// its end.
std::unique_ptr<char[]> line_of(const std::string& text) {
  auto line = std::make_unique<char[]>(DIRECTORY_LINE_SIZE);
  copy_text(line.get(), DIRECTORY_LINE_SIZE, text.c_str());
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_reset();
  // fuzz_reset leaves the drive table alone, and this target changes directories; without this
  // call an input's result could depend on the inputs before it.
  fuzz_reset_drives();
  FuzzedDataProvider input(data, size);
  g_state.source_mode = input.ConsumeIntegralInRange<int16_t>(0, 2);
  copy_text(g_state.list_dir, LIST_DIRS[input.ConsumeIntegralInRange<size_t>(0, std::size(LIST_DIRS) - 1)]);
  copy_text(g_state.drive_spec, DRIVE_SPECS[input.ConsumeIntegralInRange<size_t>(0, std::size(DRIVE_SPECS) - 1)]);
  if (input.ConsumeBool()) dos_change_directory("C:\\DATA");
  std::string text = input.ConsumeRemainingBytesAsString();
  // Cut at the first NUL and then to one byte less than the buffer, so text is exactly the string
  // that line_of stores. The comparisons with text below rely on that.
  text = text.substr(0, text.find('\0')).substr(0, DIRECTORY_LINE_SIZE - 1);

  // The collapse alone, on any text a buffer holds.
  auto raw = line_of(text);
  size_t raw_length = std::strlen(raw.get());
  collapse_parent_refs(raw.get());
  FUZZ_CHECK(std::strlen(raw.get()) <= raw_length + 1);

  auto typed = line_of(text);
  int16_t code = check_directory_syntax(typed.get());
  FUZZ_CHECK(code >= 0 && code <= 3);
  if (code == 3) {
    // With code 3 the line has been rewritten in place: the first DIRECTORY_TEXT_LIMIT bytes stay
    // as typed and three more follow.
    FUZZ_CHECK(std::strlen(typed.get()) == static_cast<size_t>(DIRECTORY_TEXT_LIMIT) + 3);
    FUZZ_CHECK(std::memcmp(typed.get(), text.data(), DIRECTORY_TEXT_LIMIT) == 0);
  }
  if (code != 0) return 0;
  FUZZ_CHECK(text.size() <= static_cast<size_t>(DIRECTORY_TEXT_LIMIT));

  auto candidate = std::make_unique<char[]>(DIRECTORY_LINE_SIZE);
  int16_t built = build_candidate_path(typed.get(), candidate.get());
  FUZZ_CHECK(built == CANDIDATE_GOOD || built == CANDIDATE_RELATIVE || built == CANDIDATE_UNUSABLE);
  // memchr stops at the buffer's end, where strlen would run on if the terminator were missing.
  FUZZ_CHECK(std::memchr(candidate.get(), '\0', DIRECTORY_LINE_SIZE) != nullptr);
  if (built == CANDIDATE_RELATIVE) FUZZ_CHECK(g_state.source_mode == SOURCE_SPECIFIED_DRIVES);
  if (built != CANDIDATE_GOOD) return 0;
  FUZZ_CHECK(candidate[1] == ':');

  collapse_parent_refs(candidate.get());
  FUZZ_CHECK(std::memchr(candidate.get(), '\0', DIRECTORY_LINE_SIZE) != nullptr);
  // A refused change is no finding, since the text may name a directory the tree lacks.
  if (dos_change_directory(candidate.get()) == 0) {
    char current[65];
    FUZZ_CHECK(dos_get_current_directory(DOS_CURRENT_DRIVE, current) == 0);
    FUZZ_CHECK(std::strlen(current) <= 63);
  }
  return 0;
}
