/*
 * Runs a program in a pane of a private tmux server and watches it from outside. TmuxPane::start()
 * writes a shell script into the scratch directory; the script launches the program and leaves its
 * exit status, and on request the terminal settings, as files there. Later calls either read those
 * files or go through tmux(), which forks a tmux client and returns what it prints. Waiting is
 * done by polling in wait_until(). columns_text() and text_columns() turn a captured line into
 * screen columns with lay_out(), so that wide characters are measured as a terminal shows them.
 */
#include "support/tmux_harness.h"

#include <fcntl.h>
#include <locale.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

namespace tmux_harness {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto POLL_INTERVAL = 20ms;

// Shown by a pane that records its terminal state, once it waits for the
// line that lets the program start.
constexpr char PANE_READY[] = "pikosel-pane-ready";

// Flags expand to 1 or 0, giving text such as "cursor=1 alternate=0"; tests search for these
// labels, so renaming one breaks them.
const char MODES_FORMAT[] =
    "cursor=#{cursor_flag} alternate=#{alternate_on} keypad=#{keypad_flag} cursor_keys=#{keypad_cursor_flag} "
    "wrap=#{wrap_flag} insert=#{insert_flag} origin=#{origin_flag} mouse=#{mouse_any_flag}";

// Within single quotes the shell leaves all else alone, so only a quote needs care: it closes the
// string, adds an escaped quote and opens it again. The text it's becomes 'it'\''s'.
std::string shell_quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string shell_words(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) line += (line.empty() ? "" : " ") + shell_quote(word);
  return line;
}

// For a forked child; it does not return. _exit skips the exit handlers and stdio buffers copied
// from the test process, which would otherwise run or be written twice. 127 is the shell's status
// for a command not found.
void exec_argv(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

}  // namespace

std::string run_program(const std::vector<std::string>& argv) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return "";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    exec_argv(argv);
  }
  // The parent's copy of the write end has to go, or the read loop would never see the end of the
  // output. Reading comes before waitpid, since a child that fills the pipe would block while the
  // parent waited for it. After a failed fork the loop ends at once and the result is empty.
  close(pipe_fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(pipe_fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  return out;
}

int start_program(const std::vector<std::string>& argv) {
  pid_t pid = fork();
  if (pid == 0) {
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
      dup2(null_fd, STDIN_FILENO);
      dup2(null_fd, STDOUT_FILENO);
      dup2(null_fd, STDERR_FILENO);
    }
    exec_argv(argv);
  }
  return pid;
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Tested before the deadline is looked at, so the condition runs at least once even with a
    // zero timeout.
    if (condition()) return true;
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(POLL_INTERVAL);
  }
}

void stop_program(int pid) {
  // kill() takes 0 and negative numbers as process groups or all processes, so the -1 of a failed
  // start must not reach it.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}

namespace {

// A character with its first column, counted from 0, and its width. text also holds the zero-width
// characters that follow it.
struct Glyph {
  int col;
  int width;
  std::string text;
};

// Lays a UTF-8 line out in columns the way a UTF-8 terminal does.
std::vector<Glyph> lay_out(const std::string& line) {
  // Created once and kept. uselocale changes the calling thread alone, and the previous locale is
  // put back before returning.
  static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  locale_t previous = utf8 != static_cast<locale_t>(nullptr) ? uselocale(utf8) : static_cast<locale_t>(nullptr);
  std::vector<Glyph> glyphs;
  std::mbstate_t state{};
  int col = 0;
  size_t at = 0;
  while (at < line.size()) {
    wchar_t wide = 0;
    size_t used = std::mbrtowc(&wide, line.data() + at, line.size() - at, &state);
    // An invalid byte, a cut-off sequence or a null byte is taken as one byte, one column wide.
    // The state is reset because it is unspecified after an error. The '?' serves only for the
    // width; text keeps the original byte.
    if (used == static_cast<size_t>(-1) || used == static_cast<size_t>(-2) || used == 0) {
      state = std::mbstate_t{};
      used = 1;
      wide = L'?';
    }
    std::string text = line.substr(at, used);
    at += used;
    int width = wcwidth(wide);
    if (width == 0 && !glyphs.empty()) {
      glyphs.back().text += text;
      continue;
    }
    // wcwidth gives -1 for unprintable characters, and a combining mark at the start of the line
    // has nothing to join; both take one column.
    if (width < 1) width = 1;
    glyphs.push_back({col, width, text});
    col += width;
  }
  if (previous != static_cast<locale_t>(nullptr)) uselocale(previous);
  return glyphs;
}

}  // namespace

bool program_available(const std::string& name) {
  return std::system(("command -v " + shell_quote(name) + " >/dev/null 2>&1").c_str()) == 0;
}

ScratchDir::ScratchDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/pikosel-term-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed for " << pattern;
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

// Only the samples and their catalogue: a TEMP.$$$ that `make run` left
// there would change what the program lists first.
void copy_examples(const fs::path& dir) {
  fs::create_directories(dir);
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(PIKOSEL_SOURCE_DIR) / "examples")) {
    const std::string name = entry.path().filename().string();
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || (name != "TITLE.DAT" && extension != ".lg")) continue;
    fs::copy_file(entry.path(), dir / name, fs::copy_options::overwrite_existing);
  }
}

TmuxPane::TmuxPane() {
  static int panes = 0;
  // The process id separates test processes running side by side, the counter the panes within
  // one; process 812's third pane gets pikosel-term-812-3.
  socket_ = "pikosel-term-" + std::to_string(getpid()) + "-" + std::to_string(++panes);
  // With the status line off, the pane has all the rows of the window; otherwise tmux would take
  // one for itself.
  write_bytes(work_.path() / "tmux.conf",
              "set -g status off\n"
              "set -g remain-on-exit on\n"
              "set -g history-limit 0\n"
              "set -g default-terminal tmux-256color\n");
}

// Runs before work_ is destroyed, so the configuration file named on the command line is still
// there.
TmuxPane::~TmuxPane() { tmux({"kill-server"}); }

std::string TmuxPane::tmux(const std::vector<std::string>& args) const {
  // The server and every client speak UTF-8, whatever the locale of the test.
  std::vector<std::string> argv = {"env", "LC_ALL=C.UTF-8", "tmux", "-u",
                                   "-L",  socket_,          "-f",   (work_.path() / "tmux.conf").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv);
}

bool TmuxPane::start(const PaneRun& run) {
  const fs::path& work = work_.path();
  bool term_given = false;
  bool state_given = false;
  for (const std::string& setting : run.env) {
    // rfind with position 0 tests for a prefix: "TERM=vt100" matches, "COLORTERM=x" does not.
    term_given = term_given || setting.rfind("TERM=", 0) == 0;
    state_given = state_given || setting.rfind("XDG_STATE_HOME=", 0) == 0;
  }

  // The status goes through a second name so that a reader never sees it
  // half written; the pane then stays open with the last screen. A pane that
  // records its state waits for a line before the run, so that tmux's modes
  // can be read while nothing but the shell has touched the terminal.
  std::string script = "cd " + shell_quote(run.cwd.string()) + " || exit 126\n";
  // A pane that keeps the output waits for the same line, so that nothing
  // the program writes comes before the pipe.
  const bool gated = run.record_terminal_state || !run.output.empty();
  if (gated) {
    script += "stty -a > " + shell_quote((work / "stty.before").string()) + "\necho " + PANE_READY + "\nread line\n";
  }
  // The double-quoted variables are expanded by the shell in the pane, not here, so TERM is the
  // one set by the terminal around it. env takes the settings in order, and a later one of the
  // same name wins.
  script += "env -i PATH=\"$PATH\" HOME=\"$HOME\"";
  if (!term_given) script += " TERM=\"$TERM\"";
  // A picker's resume record goes to the pane's own place, never the home's.
  if (!state_given) script += " " + shell_quote("XDG_STATE_HOME=" + (work / "state").string());
  for (const std::string& setting : run.env) script += " " + shell_quote(setting);
  script += " " + shell_quote(run.program);
  for (const std::string& arg : run.args) script += " " + shell_quote(arg);
  // $? has to be saved directly after the program's line, before another command replaces it. The
  // rename to status comes last, so once exited() is true, stty.after is complete as well.
  script += "\necho $? > " + shell_quote((work / "status.tmp").string()) + "\n";
  if (run.record_terminal_state) script += "stty -a > " + shell_quote((work / "stty.after").string()) + "\n";
  script += "mv " + shell_quote((work / "status.tmp").string()) + " " + shell_quote((work / "status").string()) +
            "\nexec sleep 3600\n";
  write_bytes(work / "run.sh", script);

  // For {"screen", "-c", rc} the pane runs screen with those arguments, followed by sh and the
  // script. tmux gets it as one string, so the words are quoted.
  std::vector<std::string> command = run.terminal;
  command.push_back("sh");
  command.push_back((work / "run.sh").string());
  tmux({"new-session", "-d", "-s", "main", "-x", std::to_string(run.cols), "-y", std::to_string(run.rows), "-c",
        work.string(), shell_words(command)});
  // tmux() returns output and no exit status, so success is read from the session list.
  if (tmux({"list-sessions", "-F", "#{session_name}"}).find("main") == std::string::npos) return false;
  if (!gated) return true;
  if (!wait_for_text(PANE_READY)) return false;
  // The ready text is printed after stty.before is written, so both records predate the program.
  // The pipe must be open before Enter, which ends the script's read and lets the program start.
  modes_before_ = modes();
  if (!run.output.empty()) tmux({"pipe-pane", "-O", "-t", "main", "cat > " + shell_quote(run.output.string())});
  send_keys({"Enter"});
  return true;
}

std::string TmuxPane::capture() const { return tmux({"capture-pane", "-p", "-t", "main"}); }

// Rows count from 0, and one past the end is empty. Every call captures anew, so two calls may see
// different screens; use one capture() to compare rows.
std::string TmuxPane::row(int index) const {
  const std::string screen = capture();
  size_t begin = 0;
  for (int skipped = 0; skipped < index; ++skipped) {
    begin = screen.find('\n', begin);
    if (begin == std::string::npos) return "";
    ++begin;
  }
  size_t end = screen.find('\n', begin);
  return screen.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

bool TmuxPane::wait_for(const std::function<bool(const std::string&)>& condition,
                        std::chrono::milliseconds timeout) const {
  return wait_until([&] { return condition(capture()); }, timeout);
}

bool TmuxPane::wait_for_text(const std::string& text, std::chrono::milliseconds timeout) const {
  return wait_for([&text](const std::string& screen) { return screen.find(text) != std::string::npos; }, timeout);
}

void TmuxPane::send_keys(const std::vector<std::string>& names) {
  std::vector<std::string> args = {"send-keys", "-t", "main"};
  args.insert(args.end(), names.begin(), names.end());
  tmux(args);
}

void TmuxPane::send_bytes(const std::string& bytes) {
  std::vector<std::string> args = {"send-keys", "-t", "main", "-H"};
  // The unsigned type matters: byte e3 as a negative char would print as ffffffe3 and be cut to
  // "ff". Escape, [ and A are sent as 1b 5b 41.
  for (unsigned char byte : bytes) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", byte);
    args.emplace_back(hex);
  }
  tmux(args);
}

void TmuxPane::send_text(const std::string& text) { tmux({"send-keys", "-t", "main", "-l", text}); }

void TmuxPane::resize(int cols, int rows) {
  tmux({"resize-window", "-t", "main", "-x", std::to_string(cols), "-y", std::to_string(rows)});
}

void TmuxPane::close_terminal() { tmux({"kill-session", "-t", "main"}); }

bool TmuxPane::exited() const { return fs::exists(work_.path() / "status"); }

// A program killed by a signal gives the shell's 128 + number, 143 for SIGTERM. If the script
// could not enter cwd, it ends without writing a status, and this waits out the timeout and
// returns -1.
int TmuxPane::wait_for_exit(std::chrono::milliseconds timeout) const {
  if (!wait_until([this] { return exited(); }, timeout)) return -1;
  return std::atoi(read_bytes(work_.path() / "status").c_str());
}

std::string TmuxPane::display(const std::string& format) const {
  return tmux({"display-message", "-p", "-t", "main", format});
}

std::string TmuxPane::modes() const { return display(MODES_FORMAT); }

std::string TmuxPane::stty_before() const { return read_bytes(work_.path() / "stty.before"); }
std::string TmuxPane::stty_after() const { return read_bytes(work_.path() / "stty.after"); }

std::string columns_text(const std::string& line, int col, int width) {
  const std::vector<Glyph> glyphs = lay_out(line);
  const int end = col + width;
  std::string text;
  int at = col;
  // For "ピa", ピ covers columns 0 and 1 and a column 2. Columns [1, 3) give "«a", as the first cell
  // is the right half of ピ; columns [0, 1) give "»", as ピ runs past the end.
  while (at < end) {
    const Glyph* covering = nullptr;
    for (const Glyph& glyph : glyphs) {
      if (glyph.col <= at && at < glyph.col + glyph.width) covering = &glyph;
    }
    if (covering == nullptr) {
      text += ' ';
      ++at;
    } else if (covering->col < at) {
      text += "«";
      at = covering->col + covering->width;
    } else if (covering->col + covering->width > end) {
      text += "»";
      break;
    } else {
      text += covering->text;
      at += covering->width;
    }
  }
  return text;
}

int text_columns(const std::string& text) {
  const std::vector<Glyph> glyphs = lay_out(text);
  return glyphs.empty() ? 0 : glyphs.back().col + glyphs.back().width;
}

pid_t program_pid(const TmuxPane& pane) {
  // atoi drops the newline; when tmux gives no answer the result is 0, which has no /proc entry,
  // so the loop finds nothing.
  const std::string shell = std::to_string(std::atoi(pane.display("#{pane_pid}").c_str()));
  std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
  const std::filesystem::path binary = std::filesystem::canonical(PIKOSEL_BINARY);
  for (pid_t child; children >> child;) {
    std::error_code error;
    // Until the child has executed the program, its exe link names another binary, so a process
    // still starting up is not taken for it. The link holds a resolved path, hence canonical()
    // above. A child that has just gone gives an empty path and no match.
    if (std::filesystem::read_symlink("/proc/" + std::to_string(child) + "/exe", error) == binary) return child;
  }
  return -1;
}

}  // namespace tmux_harness
