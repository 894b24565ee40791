// The scripted keyboard of the unit tests: keys and typed lines queued in
// the order the user would press them, each pressed after the previous read
// (so a flush does not drop them), unless they came in one burst. An empty
// queue is the end of input.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "platform/codeset/sjis.h"
#include "platform/console/console.h"
#include "platform/keyboard/keyboard.h"
#include "platform/keyboard/keyboard_source.h"
#include "platform/testing.h"

namespace test_platform {

namespace {

struct ScriptEntry {
  bool is_line = false;
  uint8_t key = 0;
  std::string line;
  int burst = 0;      // keys of one burst share a number; 0 for none
  MouseEvent mouse;   // for key scan::mouse
  std::string typed;  // the character the key types (Shift-JIS); empty for none
  uint32_t typed_ms = 0;
};

// Bytes of text that fit limit without cutting a double-byte character, as
// the line editor keeps them.
size_t fitting_length(const std::string& text, size_t limit) {
  size_t length = 0;
  while (length < text.size()) {
    size_t next = length + (sjis_is_lead(static_cast<unsigned char>(text[length])) ? 2 : 1);
    if (next > limit || next > text.size()) break;
    length = next;
  }
  return length;
}

// One character of Shift-JIS, as the host keyboard gives it.
void copy_typed(const std::string& sjis, TypedChar* typed) {
  size_t length = std::min(sjis.size(), sizeof typed->sjis - 1);
  std::memcpy(typed->sjis, sjis.data(), length);
  typed->sjis[length] = 0;
}

class ScriptedKeyboard final : public KeySource {
 public:
  std::deque<ScriptEntry> queue;
  int last_burst = 0;  // burst of the entry read last
  int bursts_made = 0;
  bool has_mouse_event = false;
  MouseEvent last_mouse;
  bool has_typed = false;
  TypedChar last_typed;
  std::deque<TypedChar> same_read;  // characters the flush kept aside, as the host keyboard does

  uint8_t read_key() override {
    has_typed = false;
    same_read.clear();
    if (queue.empty()) return scan::esc;
    ScriptEntry entry = take();
    if (entry.is_line) {
      std::fprintf(stderr, "scripted keyboard: a key was read while the typed line \"%s\" was next\n",
                   entry.line.c_str());
      return scan::esc;
    }
    if (entry.key == scan::mouse) {
      last_mouse = entry.mouse;
      has_mouse_event = true;
    }
    if (!entry.typed.empty()) {
      copy_typed(entry.typed, &last_typed);
      last_typed.time_ms = entry.typed_ms;
      has_typed = true;
    }
    return entry.key;
  }

  bool typed_char(TypedChar* typed) const override {
    if (!has_typed) return false;
    *typed = last_typed;
    return true;
  }

  bool mouse_event(MouseEvent* event) const override {
    if (!has_mouse_event) return false;
    *event = last_mouse;
    return true;
  }

  // A burst that follows a typed character with characters is a paste:
  // those are kept aside until the next read.
  void flush() override {
    same_read.clear();
    bool pasted = has_typed;
    while (last_burst != 0 && !queue.empty() && queue.front().burst == last_burst) {
      const ScriptEntry& entry = queue.front();
      pasted = pasted && !entry.is_line && !entry.typed.empty();
      if (pasted) {
        TypedChar typed;
        copy_typed(entry.typed, &typed);
        typed.time_ms = entry.typed_ms;
        same_read.push_back(typed);
      }
      queue.pop_front();
    }
    last_burst = 0;
  }

  bool next_typed_char(TypedChar* typed) override {
    if (same_read.empty()) return false;
    *typed = same_read.front();
    same_read.pop_front();
    return true;
  }

  ScriptEntry take() {
    ScriptEntry entry = std::move(queue.front());
    queue.pop_front();
    last_burst = entry.burst;
    return entry;
  }

  bool input_ended() const override { return queue.empty(); }

  size_t read_line(char* buf, size_t size) override {
    buf[0] = 0;
    if (queue.empty()) return 0;
    ScriptEntry entry = take();
    if (!entry.is_line) {
      std::fprintf(stderr, "scripted keyboard: a line was read while the key 0x%02X was next\n", entry.key);
      return 0;
    }
    size_t length = fitting_length(entry.line, size - 1);
    std::memcpy(buf, entry.line.data(), length);
    buf[length] = 0;
    con_write(buf);
    return length;
  }
};

ScriptedKeyboard g_script;

}  // namespace

void reset_keyboard() {
  g_script.queue.clear();
  g_script.last_burst = 0;
  g_script.has_mouse_event = false;
  g_script.has_typed = false;
  g_script.same_read.clear();
  set_key_source(&g_script);
  reset_function_key_block();
}

void push_keys(std::initializer_list<uint8_t> scan_codes) {
  for (uint8_t code : scan_codes) g_script.queue.push_back(ScriptEntry{false, code, {}, 0, {}, {}, 0});
}

void push_burst(std::initializer_list<uint8_t> scan_codes) {
  int burst = ++g_script.bursts_made;
  for (uint8_t code : scan_codes) g_script.queue.push_back(ScriptEntry{false, code, {}, burst, {}, {}, 0});
}

void push_mouse(const MouseEvent& event) {
  ScriptEntry entry;
  entry.key = scan::mouse;
  entry.mouse = event;
  g_script.queue.push_back(entry);
}

void push_typed(const std::string& sjis, uint32_t time_ms, uint8_t scan_code) {
  ScriptEntry entry;
  entry.key = scan_code;
  entry.typed = sjis;
  entry.typed_ms = time_ms;
  g_script.queue.push_back(entry);
}

void push_pasted(const std::string& sjis_text, uint32_t time_ms) {
  const int burst = ++g_script.bursts_made;
  for (size_t at = 0; at < sjis_text.size();) {
    const size_t length = sjis_is_lead(static_cast<unsigned char>(sjis_text[at])) ? 2 : 1;
    ScriptEntry entry;
    entry.key = scan::other;
    entry.typed = sjis_text.substr(at, length);
    entry.typed_ms = time_ms;
    entry.burst = burst;
    g_script.queue.push_back(entry);
    at += length;
  }
}

void push_line(const std::string& sjis_line) {
  g_script.queue.push_back(ScriptEntry{true, 0, sjis_line, 0, {}, {}, 0});
}

size_t pending_input() { return g_script.queue.size(); }

const uint8_t* function_key_block() { return function_key_block_storage(); }

int function_key_writes() { return function_key_write_count(); }

}  // namespace test_platform
