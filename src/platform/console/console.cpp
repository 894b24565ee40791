#include "platform/console/console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/codeset/formatted.h"
#include "platform/codeset/visible_text.h"
#include "platform/console/console_sink.h"
#include "platform/console/console_wiring.h"
#include "platform/console/host_locale.h"
#include "platform/console/mouse_mode.h"
#include "platform/console/pane_view.h"
#include "platform/console/render_terminal.h"
#include "platform/console/screen_model.h"
#include "platform/console/terminal_write.h"
#include "platform/console/window_title.h"

namespace {

struct Console {
  ConsoleMode mode = ConsoleMode::pc98;
  ScreenModel screen;
  ConsoleSink* sink = nullptr;  // in place of the mode's output when set
  std::unique_ptr<TerminalRenderer> renderer;
  bool closed = false;
  bool mouse = false;  // the terminal is asked for mouse reports
  // Told on standard error after the run (a missing locale).
  std::string locale_note;
  // Built when the terminal is opened, written as is from a signal handler:
  // before and after the alternate screen is entered, without and with a
  // window title to put back.
  std::string signal_restore[2][2];
  volatile sig_atomic_t signal_restore_ready = 0;
  volatile sig_atomic_t on_alternate_screen = 0;
  volatile sig_atomic_t title_pushed = 0;
  // The side pane: drawn at all (terminal mode, PIKOSEL_PANE not 0); what
  // it shows, for the screen as it stood after its clear number
  // pane_clears; and who brings it up to date before a present.
  bool pane_on = false;
  bool pane_set = false;
  PaneView pane;
  uint64_t pane_clears = 0;
  void (*pane_refresh)() = nullptr;
  // Counts the times a handler gave the user's screen back (a stop).
  volatile sig_atomic_t given_back = 0;
  // The terminal opened once more, non-blocking, for the farewell of a
  // handler: the description the shell shares is never changed. -1: none.
  int farewell_fd = -1;
  // The pc98 stream not yet written: it goes out at each wait, and at the
  // end within the farewell's time when standard output is a terminal.
  std::string pc98_pending;
};

// The pc98 stream is written once this much waits, as a full stdio buffer
// would be: between two waits the system writes a few screens at most.
constexpr size_t PC98_PENDING_LIMIT = 64 * 1024;

// Set once the record is built: a handler that comes while it is being
// built must not wait on its construction.
Console* volatile g_built = nullptr;

Console& console() {
  static Console instance;
  g_built = &instance;
  return instance;
}

// Writes bytes to standard output while go_on() holds, waiting as long as
// the host takes to read them; output that cannot go (a terminal that has
// gone away, a closed pipe, a full disk) is dropped, as stdio drops it.
template <typename GoOn>
void write_waiting(std::string_view bytes, GoOn go_on) {
  while (!bytes.empty() && go_on()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd out{STDOUT_FILENO, POLLOUT, 0};
      poll(&out, 1, -1);
    } else {
      return;
    }
  }
}

void write_pending_pc98(Console& con) {
  // Anything written through stdio goes first, as it was written first.
  std::fflush(stdout);
  // The run goes on once the host has the stream, as after a stdio flush.
  write_waiting(con.pc98_pending, [] { return true; });
  con.pc98_pending.clear();
}

// Kept in the console, not in stdio's buffer: at the end the rest goes out
// within a deadline, which no stdio flush can keep.
void write_pc98(std::string_view bytes) {
  Console& con = console();
  // Room for a whole round at once: a stop for memory writes its message
  // without asking for more.
  if (con.pc98_pending.capacity() < 2 * PC98_PENDING_LIMIT) con.pc98_pending.reserve(2 * PC98_PENDING_LIMIT);
  size_t start = 0;
  while (start < bytes.size()) {
    const size_t lf = bytes.find('\n', start);
    const size_t end = lf == std::string_view::npos ? bytes.size() : lf;
    con.pc98_pending.append(bytes.data() + start, end - start);
    if (lf == std::string_view::npos) break;
    con.pc98_pending.append("\r\n");
    start = lf + 1;
  }
  if (con.pc98_pending.size() >= PC98_PENDING_LIMIT) write_pending_pc98(con);
}

// The end of the pc98 stream: to a terminal within the farewell's time (one
// that does not read cannot hold the exit; it gets what it takes, in order),
// to anything else in full.
void close_pc98(Console& con) {
  std::fflush(stdout);
  write_on_way_out(STDOUT_FILENO, con.pc98_pending, std::min(monotonic_ns() + FAREWELL_WAIT_NS, way_out_deadline()));
  con.pc98_pending.clear();
}

void emit(std::string_view bytes) {
  Console& con = console();
  if (con.sink != nullptr) {
    con.sink->write(bytes);
    return;
  }
  switch (con.mode) {
    case ConsoleMode::pc98:
      write_pc98(bytes);
      break;
    case ConsoleMode::terminal:
      feed_console_device(con.screen, bytes);
      break;
  }
}

// Writes all of data to the terminal, but not the rest of a frame once a
// stop gave the user's screen back in the middle of it (it would land on
// that screen).
void write_terminal(const std::string& data) {
  const sig_atomic_t given_back = console().given_back;
  write_waiting(data, [given_back] { return console().given_back == given_back; });
}

// From a handler (async-signal-safe): as much of bytes as the terminal
// takes within half a second, through fd (or standard output, made
// non-blocking for the while, when fd is -1); on a terminal that does not
// read, its unread output gives way to them.
void write_bounded(int fd, const std::string& bytes) {
  const int64_t deadline = monotonic_ns() + FAREWELL_WAIT_NS;
  if (fd >= 0) {
    write_farewell(fd, {}, bytes, deadline);
    return;
  }
  const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
  if (flags >= 0) ::fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK);
  write_within(STDOUT_FILENO, bytes, deadline);
  if (flags >= 0) ::fcntl(STDOUT_FILENO, F_SETFL, flags);
}

// The terminal's size now; a terminal that does not say is taken as big
// enough.
void terminal_size(int* cols, int* rows) {
  winsize size{};
  // A reported size of zero counts as unknown and falls back to 80 x 25.
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    *cols = size.ws_col;
    *rows = size.ws_row;
  } else {
    *cols = ScreenModel::COLS;
    *rows = ScreenModel::ROWS;
  }
}

bool open_terminal(std::string* error) {
  TerminalSequences sequences;
  const int loaded = terminfo_sequences(&sequences);
  if (loaded < 0) {
    if (error) {
      const char* term = std::getenv("TERM");
      *error = "terminal type '" + visible_text(term ? term : "") + "' cannot place the cursor";
    }
    return false;
  }
  if (loaded == 0) sequences = ansi_sequences();
  MouseEnvironment mouse_environment;
  mouse_environment.pikosel_mouse = std::getenv("PIKOSEL_MOUSE");
  mouse_environment.term = std::getenv("TERM");
  mouse_environment.tmux = std::getenv("TMUX");
  mouse_environment.sty = std::getenv("STY");
  mouse_environment.has_kmous = !sequences.mouse_key.empty();
  if (mouse_reports_wanted(mouse_environment)) {
    sequences.mouse_on = MOUSE_REPORTS_ON;
    sequences.mouse_off = MOUSE_REPORTS_OFF;
  }
  const char* no_color = std::getenv("NO_COLOR");
  const bool color = no_color == nullptr || no_color[0] == '\0';
  Console& con = console();
  con.signal_restore_ready = 0;
  con.on_alternate_screen = 0;
  TitleEnvironment title_environment;
  title_environment.term = std::getenv("TERM");
  title_environment.tmux = mouse_environment.tmux;
  title_environment.sty = mouse_environment.sty;
  title_environment.xterm_like = sequences.xterm_like;
  if (window_title_wanted(title_environment)) {
    sequences.title_push = TITLE_PUSH;
    sequences.title_start = TITLE_START;
    sequences.title_end = TITLE_END;
    sequences.title_pop = TITLE_POP;
  }
  const char* pane_setting = std::getenv("PIKOSEL_PANE");
  con.pane_on = pane_setting == nullptr || std::strcmp(pane_setting, "0") != 0;
  con.pane_set = false;
  TerminalRenderer farewell(sequences, "UTF-8", false);
  for (int entered = 0; entered < 2; ++entered) {
    for (int titled = 0; titled < 2; ++titled) {
      con.signal_restore[entered][titled].clear();
      farewell.farewell(entered != 0, titled != 0, &con.signal_restore[entered][titled]);
    }
  }
  if (con.farewell_fd < 0) con.farewell_fd = open_nonblocking_terminal(STDOUT_FILENO);
  con.signal_restore_ready = 1;
  const HostLocale locale = host_locale();
  con.locale_note = locale.note;
  con.mouse = !sequences.mouse_on.empty();
  con.renderer = std::make_unique<TerminalRenderer>(std::move(sequences), locale.codeset, color, locale.east_asian);
  return true;
}

}  // namespace

void con_putc(int c) {
  const char byte = static_cast<char>(c);
  emit(std::string_view(&byte, 1));
}

void con_puts(const char* s) {
  emit(s);
  emit("\n");
}

void con_write(const char* s) { emit(s); }

int con_printf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string text;
  const int n = vformat(&text, fmt, args);
  va_end(args);
  if (n >= 0) emit(text);
  return n;
}

void con_flush() { console_present(); }

bool console_mode_from(const char* value, bool stdout_is_terminal, ConsoleMode* mode) {
  if (value == nullptr || value[0] == '\0') {
    *mode = stdout_is_terminal ? ConsoleMode::terminal : ConsoleMode::pc98;
    return true;
  }
  if (std::strcmp(value, "terminal") == 0) {
    *mode = ConsoleMode::terminal;
    return true;
  }
  if (std::strcmp(value, "pc98") == 0) {
    *mode = ConsoleMode::pc98;
    return true;
  }
  // "test" ends here too, with *mode untouched; that mode is chosen only by calling console_open
  // directly.
  return false;
}

bool console_open(ConsoleMode mode, std::string* error) {
  Console& con = console();
  if (mode == ConsoleMode::terminal && !open_terminal(error)) return false;
  if (mode != ConsoleMode::terminal) {
    con.renderer.reset();
    con.pane_on = false;
  }
  con.mode = mode;
  con.sink = nullptr;
  con.screen.reset();
  con.closed = false;
  return true;
}

ConsoleMode console_mode() { return console().mode; }

namespace {

// The pane belongs to the list screen of its entry: gone with the next
// clear, and left out while an answer is typed (the cursor is shown).
bool pane_in_view(const Console& con) {
  return con.pane_set && !con.screen.cursor_visible() && con.screen.clears() == con.pane_clears;
}

// What the renderer is to draw right of the screen: null where no pane is
// drawn at all, an empty view where it is blank.
const PaneView* pane_to_draw(Console& con, int cols) {
  if (!con.pane_on) return nullptr;
  static const PaneView blank;
  if (cols >= PANE_MIN_TERMINAL_COLS && con.pane_refresh != nullptr && pane_in_view(con)) con.pane_refresh();
  return pane_in_view(con) ? &con.pane : &blank;
}

// The bytes that bring the terminal up to date with the screen model.
std::string pending_frame(Console& con) {
  int cols = 0;
  int rows = 0;
  terminal_size(&cols, &rows);
  // A stop gave the user's screen back: the alternate screen is entered again.
  if (con.renderer->on_alternate_screen() && !con.on_alternate_screen) con.renderer->screen_given_back();
  if (con.renderer->title_pushed() && !con.title_pushed) con.renderer->title_given_back();
  std::string out;
  con.renderer->render(con.screen, cols, rows, &out, pane_to_draw(con, cols));
  // Recorded before the bytes that switch: a farewell from here on
  // leaves the alternate screen, and puts the title back.
  if (con.renderer->on_alternate_screen()) con.on_alternate_screen = 1;
  if (con.renderer->title_pushed()) con.title_pushed = 1;
  return out;
}

}  // namespace

void console_present() {
  Console& con = console();
  if (con.sink != nullptr) return;
  switch (con.mode) {
    case ConsoleMode::pc98:
      write_pending_pc98(con);
      break;
    case ConsoleMode::terminal: {
      if (con.closed || !con.renderer) break;
      const std::string out = pending_frame(con);
      const sig_atomic_t given_back = con.given_back;
      write_terminal(out);
      if (!con.renderer->title_pushed()) con.title_pushed = 0;
      // A stop in the middle of the frame: the next one enters the
      // alternate screen again and paints it whole.
      if (con.given_back != given_back) con.renderer->screen_given_back();
      break;
    }
  }
}

void console_invalidate() {
  Console& con = console();
  if (con.renderer) con.renderer->invalidate();
}

void console_close(CloseKind kind) {
  Console& con = console();
  if (con.sink == nullptr && con.mode == ConsoleMode::terminal && con.renderer && !con.closed) {
    const std::string frame = pending_frame(con);
    int cols = 0;
    int rows = 0;
    terminal_size(&cols, &rows);
    const bool alternate = con.renderer->on_alternate_screen();
    std::string out;
    con.renderer->close(rows, &out);
    // The lines of a message that ends the program, from where they began
    // to the cursor, are written again on the user's screen.
    if (alternate && kind == CloseKind::keep_message) {
      const ScreenModel& screen = con.screen;
      const int last = screen.cursor_col() == 0 ? screen.cursor_row() - 1 : screen.cursor_row();
      con.renderer->plain_lines(screen, screen.placed_row(), last, &out);
    }
    // A terminal that does not read holds the exit no longer than a
    // signal's farewell would.
    if (con.farewell_fd >= 0) {
      write_farewell(con.farewell_fd, frame, out, std::min(monotonic_ns() + FAREWELL_WAIT_NS, way_out_deadline()));
    } else {
      write_terminal(frame + out);
    }
    con.on_alternate_screen = 0;
    con.title_pushed = 0;
    con.closed = true;
    if (!con.locale_note.empty()) write_on_way_out(STDERR_FILENO, con.locale_note + "\n");
  }
  // In either mode: the stream may have begun before the console was chosen.
  if (con.sink == nullptr && !con.pc98_pending.empty()) close_pc98(con);
  std::fflush(stdout);
}

bool console_drops_keys() {
  const Console& con = console();
  return con.sink == nullptr && con.mode == ConsoleMode::terminal && con.renderer && !con.closed &&
         con.renderer->too_small();
}

void console_restore_from_signal() {
  if (g_built == nullptr) return;
  Console& con = *g_built;
  if (con.mode != ConsoleMode::terminal || con.closed || !con.signal_restore_ready) return;
  const std::string& bytes = con.signal_restore[con.on_alternate_screen ? 1 : 0][con.title_pushed ? 1 : 0];
  con.on_alternate_screen = 0;
  con.title_pushed = 0;
  con.given_back = con.given_back + 1;
  const int saved_errno = errno;
  write_bounded(con.farewell_fd, bytes);
  errno = saved_errno;
}

bool console_mouse_active() {
  const Console& con = console();
  if (con.sink != nullptr) return con.sink->mouse_active();
  return con.mode == ConsoleMode::terminal && con.mouse && !con.closed;
}

bool console_cell_at(int host_col, int host_row, int* col, int* row) {
  const Console& con = console();
  if (con.sink != nullptr) return con.sink->cell_at(host_col, host_row, col, row);
  return con.mode == ConsoleMode::terminal && con.renderer && con.renderer->cell_at(host_col, host_row, col, row);
}

const ScreenModel* console_screen() {
  const Console& con = console();
  if (con.sink != nullptr) return con.sink->screen();
  return con.mode == ConsoleMode::terminal ? &con.screen : nullptr;
}

void set_console_sink(ConsoleSink* sink) { console().sink = sink; }

bool console_pane_enabled() {
  const Console& con = console();
  return con.pane_on && con.sink == nullptr && !con.closed;
}

void console_set_pane(const PaneView& view) {
  Console& con = console();
  if (!con.pane_on) return;
  if (!con.pane_set || !(view == con.pane)) con.pane = view;
  con.pane_set = true;
  con.pane_clears = con.screen.clears();
}

void console_set_pane_refresh(void (*refresh)()) { console().pane_refresh = refresh; }

bool console_title_enabled() {
  const Console& con = console();
  return con.mode == ConsoleMode::terminal && con.renderer && con.sink == nullptr && !con.closed &&
         con.renderer->takes_title();
}

void console_set_title(const std::string& utf8) {
  Console& con = console();
  if (con.mode != ConsoleMode::terminal || !con.renderer || con.sink != nullptr) return;
  con.renderer->set_title(utf8.empty() ? std::string() : con.renderer->title_text(utf8));
}

void feed_console_device(ScreenModel& screen, std::string_view bytes) {
  for (char c : bytes) {
    if (c == '\n') screen.feed_byte('\r');
    screen.feed_byte(static_cast<unsigned char>(c));
  }
}
