// The keyboard of the host: standard input, read without busy waiting and
// decoded into PC-98 keys. A terminal is read in raw mode; any other input
// (a pipe, a file) is read the same way and is taken as a script of keys
// typed one after another, which a flush therefore does not drop.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/codeset/sjis.h"
#include "platform/console/console.h"
#include "platform/console/console_wiring.h"
#include "platform/console/screen_model.h"
#include "platform/keyboard/key_decoder.h"
#include "platform/keyboard/keyboard.h"
#include "platform/keyboard/keyboard_source.h"
#include "platform/keyboard/line_editor.h"
#include "platform/keyboard/mouse_clicks.h"
#include "platform/keyboard/terminfo_keys.h"
#include "platform/process/signals.h"
#include "platform/process/terminal_mode.h"

namespace {

constexpr int INPUT_FD = 0;
constexpr int DEFAULT_ESCAPE_DELAY_MS = 25;

int escape_delay_from_environment() {
  const char* text = std::getenv("ESCDELAY");
  if (text == nullptr || *text == 0) return DEFAULT_ESCAPE_DELAY_MS;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (*end != 0 || value < 0 || value > 10000) return DEFAULT_ESCAPE_DELAY_MS;
  return static_cast<int>(value);
}

// A terminal that has hung up before the keyboard is first used still
// counts as one: it answers EIO where a pipe or a file answers ENOTTY.
bool input_is_terminal() { return ::isatty(INPUT_FD) != 0 || errno == EIO; }

class HostKeyboard final : public KeySource {
 public:
  HostKeyboard() : decoder_(escape_delay_from_environment()), is_terminal_(input_is_terminal()) {
    if (is_terminal_) add_terminfo_sequences(&decoder_);
  }

  uint8_t read_key() override {
    present();
    has_typed_ = false;
    same_read_.clear();
    DecodedKey key;
    if (!next_key(&key, true)) return scan::esc;
    has_typed_ = key.action == InputAction::key && typed_from(key.text, &typed_);
    return key.scan;
  }

  bool next_typed_char(TypedChar* typed) override {
    if (same_read_.empty()) return false;
    *typed = same_read_.front();
    same_read_.pop_front();
    return true;
  }

  bool typed_char(TypedChar* typed) const override {
    if (!has_typed_) return false;
    *typed = typed_;
    return true;
  }

  // The event stays after the flush that follows its read: the key loop
  // asks for it then.
  bool mouse_event(MouseEvent* event) const override {
    if (!has_mouse_event_) return false;
    *event = mouse_event_;
    return true;
  }

  void flush() override {
    if (!is_terminal_) return;
    keep_characters_of_the_same_read();
    clicks_.reset();
    keys_.clear();
    decoder_.reset();
    ::tcflush(INPUT_FD, TCIFLUSH);
    // Bytes on their way in when the queue was flushed go too.
    char drain[256];
    while (!ended_ && input_ready(0)) {
      ssize_t got = ::read(INPUT_FD, drain, sizeof drain);
      if (got <= 0) {
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        end_of_input(nullptr);
      }
    }
  }

  bool input_ended() const override { return ended_ && keys_.empty() && !decoder_.pending(); }

  size_t read_line(char* buf, size_t size) override {
    present();
    // The echo starts at the console's cursor. The pc98 stream keeps no
    // screen, so there the editor cannot go back to wipe a character.
    int col = LineEditor::UNKNOWN;
    int row = LineEditor::UNKNOWN;
    if (const ScreenModel* screen = console_screen()) {
      col = screen->cursor_col();
      row = screen->cursor_row();
    }
    LineEditor editor(size - 1, col, row);
    std::string echo;
    DecodedKey key;
    bool finished = false;
    clicks_.reset();
    while (!finished) {
      // While an answer is typed the mouse does nothing.
      if (!next_key(&key, false)) {
        buf[0] = 0;  // the input ended before the line did
        return 0;
      }
      echo.clear();
      finished = editor.apply(key, &echo);
      if (!echo.empty()) con_write(echo.c_str());
    }
    const std::string& text = editor.text();
    std::memcpy(buf, text.data(), text.size());
    buf[text.size()] = 0;
    return text.size();
  }

 private:
  static void present() {
    con_flush();
    console_present();
  }

  // The next decoded key, waiting for it as long as needed; false at the end
  // of input. Ctrl-L is handled here and never returned; a mouse report
  // only when it completes an event that is wanted (scan::mouse).
  bool next_key(DecodedKey* key, bool mouse_wanted) {
    for (;;) {
      while (!keys_.empty()) {
        *key = std::move(keys_.front());
        keys_.pop_front();
        if (key->action == InputAction::mouse) {
          if (mouse_wanted && take_mouse_report(key->mouse)) return true;
          continue;
        }
        if (key->action != InputAction::redraw) {
          // Typed while the terminal shows only the size notice: dropped.
          if (console_drops_keys()) continue;
          return true;
        }
        console_invalidate();
        console_present();
      }
      if (ended_) return false;
      wait_for_input();
    }
  }

  bool input_ready(int timeout_ms) {
    struct pollfd watched = {INPUT_FD, POLLIN, 0};
    return ::poll(&watched, 1, timeout_ms) > 0;
  }

  // One blocking step: the screen is brought up to date, then input, a
  // signal or the end of the escape delay wakes the wait.
  void wait_for_input() {
    present();
    struct pollfd watched[2] = {{INPUT_FD, POLLIN, 0}, {signals_wake_fd(), POLLIN, 0}};
    int count = watched[1].fd >= 0 ? 2 : 1;
    auto before = std::chrono::steady_clock::now();
    int ready = ::poll(watched, static_cast<nfds_t>(count), decoder_.timeout_ms());
    int poll_error = ready < 0 ? errno : 0;
    int elapsed = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before).count());
    if (signals_take_redraw()) {
      // Resized or continued: the size is read again and everything drawn.
      console_invalidate();
      console_present();
    }
    std::vector<DecodedKey> decoded;
    decoder_.elapse(elapsed, &decoded);
    // Keys typed before a stop, kept from the shell, come first.
    char kept[256];
    for (size_t n = 0; (n = terminal_take_kept_keys(kept, sizeof kept)) > 0;)
      decoder_.feed(std::string_view(kept, n), &decoded);
    if (ready < 0 && poll_error != EINTR) end_of_input(&decoded);
    if (ready > 0 && watched[0].revents != 0) {
      char bytes[256];
      ssize_t got = ::read(INPUT_FD, bytes, sizeof bytes);
      if (got > 0) {
        decoder_.feed(std::string_view(bytes, static_cast<size_t>(got)), &decoded);
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        end_of_input(&decoded);  // end of file, or the terminal hung up
      }
    }
    for (DecodedKey& key : decoded) keys_.push_back(std::move(key));
  }

  // A report where the console shows the screen and takes the mouse; true
  // when it completes a click or a turn of the wheel.
  bool take_mouse_report(const MouseReport& report) {
    if (!console_mouse_active()) return false;
    int col = 0;
    int row = 0;
    const bool inside = console_cell_at(report.col - 1, report.row - 1, &col, &row);
    MouseEvent event;
    if (!clicks_.take(report, inside, static_cast<int16_t>(col), static_cast<int16_t>(row), run_time_ms(), &event))
      return false;
    mouse_event_ = event;
    has_mouse_event_ = true;
    return true;
  }

  // The Shift-JIS of one typed character (UTF-8), stamped with the time.
  static bool typed_from(const std::string& utf8, TypedChar* typed) {
    std::string sjis;
    if (utf8.empty() || !utf8_to_sjis(utf8, &sjis) || sjis.empty() || sjis.size() >= sizeof typed->sjis) return false;
    std::memcpy(typed->sjis, sjis.data(), sjis.size());
    typed->sjis[sjis.size()] = 0;
    typed->time_ms = run_time_ms();
    return true;
  }

  // The keys still waiting came in the same read as the one just taken
  // (the queue is filled only when empty): after a typed character, those
  // that type one too are a pasted text, kept for kbd_next_typed_char.
  void keep_characters_of_the_same_read() {
    same_read_.clear();
    if (!has_typed_) return;
    for (const DecodedKey& key : keys_) {
      TypedChar typed;
      if (key.action != InputAction::key || !typed_from(key.text, &typed)) break;
      same_read_.push_back(typed);
    }
  }

  static uint32_t run_time_ms() {
    static const auto start = std::chrono::steady_clock::now();
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  }

  // A terminal that ends its input has been closed under the program: a
  // hang-up. A pipe or a file has simply come to its end.
  void end_of_input(std::vector<DecodedKey>* decoded) {
    if (is_terminal_) end_as_hang_up();
    ended_ = true;
    if (decoded != nullptr)
      decoder_.elapse(decoder_.escape_delay_ms(), decoded);  // a last lone ESC is still the Esc key
  }

  KeyDecoder decoder_;
  ClickTracker clicks_;
  MouseEvent mouse_event_;
  bool has_mouse_event_ = false;
  TypedChar typed_;
  bool has_typed_ = false;
  std::deque<TypedChar> same_read_;  // characters a flush kept, typed in one read after typed_
  std::deque<DecodedKey> keys_;
  bool is_terminal_;
  bool ended_ = false;
};

}  // namespace

KeySource& host_key_source() {
  static HostKeyboard keyboard;
  return keyboard;
}
