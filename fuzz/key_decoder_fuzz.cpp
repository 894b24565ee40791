// Terminal input to keys: the same bytes give the same keys whether they
// arrive at once or in pieces, the time-out always empties the decoder,
// and a key's text is one well-formed character.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/key_decoder.h"

namespace {

constexpr int DELAY_MS = 25;

void add_terminal_sequences(FuzzedDataProvider* input, KeyDecoder* a, KeyDecoder* b) {
  int count = input->ConsumeIntegralInRange(0, 4);
  for (int i = 0; i < count; ++i) {
    std::string bytes = "\x1b" + input->ConsumeRandomLengthString(8);
    HostKeyPress press;
    press.key = static_cast<HostKey>(input->ConsumeIntegralInRange<int>(0, static_cast<int>(HostKey::character)));
    press.number = input->ConsumeIntegralInRange(0, 130);
    press.modifiers = input->ConsumeIntegralInRange(0, 15);
    a->add_sequence(bytes, press);
    b->add_sequence(bytes, press);
  }
}

void check_keys(const std::vector<DecodedKey>& keys) {
  for (const DecodedKey& key : keys) {
    if (key.text.empty()) continue;
    FUZZ_CHECK(fuzz_valid_utf8(key.text));
    FUZZ_CHECK(key.text.size() <= 4);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  KeyDecoder whole(DELAY_MS);
  KeyDecoder pieces(DELAY_MS);
  add_terminal_sequences(&input, &whole, &pieces);
  std::vector<size_t> cuts;
  int cut_count = input.ConsumeIntegralInRange(0, 8);
  for (int i = 0; i < cut_count; ++i) cuts.push_back(input.ConsumeIntegralInRange<size_t>(1, 16));
  std::string bytes = input.ConsumeRemainingBytesAsString();

  std::vector<DecodedKey> at_once;
  whole.feed(bytes, &at_once);
  whole.elapse(DELAY_MS, &at_once);
  FUZZ_CHECK(!whole.pending());
  FUZZ_CHECK(whole.timeout_ms() == -1);
  check_keys(at_once);

  // Pieces with a pause shorter than the delay between them.
  std::vector<DecodedKey> in_pieces;
  size_t pos = 0;
  for (size_t i = 0; pos < bytes.size(); ++i) {
    size_t n = cuts.empty() ? bytes.size() : cuts[i % cuts.size()];
    pieces.feed(std::string_view(bytes).substr(pos, n), &in_pieces);
    pos += n;
    if (pieces.pending()) {
      FUZZ_CHECK(pieces.timeout_ms() >= 0 && pieces.timeout_ms() <= DELAY_MS);
      pieces.elapse(DELAY_MS - 1, &in_pieces);
    } else {
      FUZZ_CHECK(pieces.timeout_ms() == -1);
    }
  }
  pieces.elapse(DELAY_MS, &in_pieces);
  FUZZ_CHECK(!pieces.pending());
  FUZZ_CHECK(in_pieces == at_once);

  // A sequence on its own never throws or loops, whatever it holds.
  normalize_sequence(bytes.substr(0, 40));
  return 0;
}
