// Terminal input to keys: the same bytes give the same keys whether they
// arrive at once or in pieces, the time-out always empties the decoder,
// a key's text is the bytes of one well-formed character, and a mouse
// report, well-formed or not and however it is cut, never becomes keys.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/keyboard/key_decoder.h"
#include "platform/keyboard/keyboard.h"

namespace {

constexpr int DELAY_MS = 25;

// The terminal's own sequences, any of which may be the start of another.
void add_terminal_sequences(FuzzedDataProvider* input, KeyDecoder* a, KeyDecoder* b) {
  int count = input->ConsumeIntegralInRange(0, 4);
  for (int i = 0; i < count; ++i) {
    std::string bytes = "\x1b" + input->ConsumeRandomLengthString(8);
    HostKeyPress press;
    press.key = static_cast<HostKey>(input->ConsumeIntegralInRange<int>(0, static_cast<int>(HostKey::character)));
    // Keypad characters are printable ASCII, function keys go to 63.
    press.number = press.key == HostKey::character ? input->ConsumeIntegralInRange(0x20, 0x7E)
                                                   : input->ConsumeIntegralInRange(0, 63);
    press.modifiers = input->ConsumeIntegralInRange(0, 15);
    a->add_sequence(bytes, press);
    b->add_sequence(bytes, press);
  }
}

void check_keys(const std::vector<DecodedKey>& keys) {
  for (const DecodedKey& key : keys) {
    if (key.action == InputAction::mouse) {
      // A report holds a known button and a place on a terminal.
      FUZZ_CHECK(key.scan == scan::mouse && key.text.empty());
      FUZZ_CHECK(key.mouse.button >= 0 && key.mouse.button <= 11);
      FUZZ_CHECK(key.mouse.col >= 1 && key.mouse.row >= 1);
      continue;
    }
    FUZZ_CHECK(key.scan != scan::mouse);
    if (key.text.empty()) continue;
    // One character's bytes: printable ASCII, or a lead byte and its
    // continuation bytes.
    auto lead = static_cast<unsigned char>(key.text[0]);
    if (lead < 0x80) {
      FUZZ_CHECK(key.text.size() == 1 && lead >= 0x20 && lead < 0x7F);
      continue;
    }
    FUZZ_CHECK(lead >= 0xC2 && lead <= 0xF4);
    FUZZ_CHECK(key.text.size() == (lead < 0xE0 ? 2u : lead < 0xF0 ? 3u : 4u));
    for (size_t i = 1; i < key.text.size(); ++i) FUZZ_CHECK((key.text[i] & 0xC0) == 0x80);
    // Only well-formed characters are typed.
    FUZZ_CHECK(fuzz_valid_utf8(key.text));
  }
}

// An SGR report the way a terminal sends it, or broken: a button code,
// column and row (any of them may be out of range or missing), then M or m.
std::string mouse_report(FuzzedDataProvider* input) {
  std::string report = "\x1b[<";
  int fields = input->ConsumeIntegralInRange(1, 4);
  for (int i = 0; i < fields; ++i) {
    if (i > 0) report += ';';
    if (input->ConsumeIntegralInRange(0, 15) != 0) report += std::to_string(input->ConsumeIntegralInRange(0, 1000));
  }
  report += input->ConsumeBool() ? 'M' : 'm';
  return report;
}

// The report followed by a key, cut in two with a pause between: whatever
// the pause, the key is the only key, and the report gives at most one
// report, only when it came whole within the escape delay.
void check_report_is_no_key(FuzzedDataProvider* input) {
  const std::string report = mouse_report(input);
  size_t cut = input->ConsumeIntegralInRange<size_t>(0, report.size());
  const int pause = input->ConsumeIntegralInRange(0, 2 * DELAY_MS);
  // ESC or ESC [ alone past the delay is the Esc key or ALT with [: only
  // from the "<" on are the bytes a report's.
  if (pause >= DELAY_MS && cut > 0 && cut < 3) cut = 3;
  KeyDecoder decoder(DELAY_MS);
  std::vector<DecodedKey> keys;
  decoder.feed(report.substr(0, cut), &keys);
  decoder.elapse(pause, &keys);
  decoder.feed(report.substr(cut) + "a", &keys);
  decoder.elapse(DELAY_MS, &keys);
  check_keys(keys);
  FUZZ_CHECK(!keys.empty() && keys.size() <= 2);
  FUZZ_CHECK(keys.back().action == InputAction::key && keys.back().text == "a");
  if (keys.size() == 2) {
    FUZZ_CHECK(keys[0].action == InputAction::mouse);
    FUZZ_CHECK(cut == 0 || cut == report.size() || pause < DELAY_MS);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  check_report_is_no_key(&input);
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
