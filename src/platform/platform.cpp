// Start of the platform: the program's own options, then every check that
// can refuse the run, and only then the console and the terminal mode.
#include "platform/platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codeset/sjis.h"
#include "platform/codeset/visible_text.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/process/pick.h"
#include "platform/process/signals.h"
#include "platform/process/terminal_mode.h"

namespace {

constexpr int PLATFORM_ERROR = 2;

const char HELP_TEXT[] =
    "Usage: pikosel [DIRECTORY] [/E]\n"
    "       pikosel -p FILE [DIRECTORY] [/E]\n"
    "       pikosel --help | --version\n"
    "\n"
    "Shows the LOGO files (*.LG) of a directory with their comments from\n"
    "TITLE.DAT, and hands the one picked over to LOGO in TEMP.$$$.\n"
    "\n"
    "  DIRECTORY  the directory to list, in DOS form (A:\\LOGO); \".\" lists the\n"
    "             current directory; without it the source recorded in\n"
    "             TEMP.$$$ is listed again\n"
    "  /E, -E     edit mode (the last argument): the picked file is edited,\n"
    "             and a new file can be named\n"
    "  -p FILE, --pick FILE\n"
    "             after Enter, also write the host path of the picked file (or of\n"
    "             the new file) and a line feed to FILE; \"-\" is standard output,\n"
    "             and the screen and the keys then use the terminal (/dev/tty);\n"
    "             Esc writes nothing\n"
    "\n"
    "Examples:\n"
    "  f=$(pikosel -p -) && ucblogo \"$f\"\n"
    "             hand the picked file to a LOGO interpreter\n"
    "  f=$(pikosel /e -p -) && \"${EDITOR:-vi}\" \"$f\"\n"
    "             edit the picked file, or a new one\n"
    "\n"
    "Keys: arrows move, PageDown/F4 next page, PageUp/F5 previous page,\n"
    "F1 current directory, F2 a directory, F3 drives, Enter picks, Esc leaves.\n"
    "Mouse: a click moves the highlight, a double click picks, the wheel turns\n"
    "the pages, a click on a label of the key bar is that key.\n"
    "\n"
    "Environment:\n"
    "  PIKOSEL_DRIVE_A ... PIKOSEL_DRIVE_Z\n"
    "             host directory that is the root of that drive\n"
    "             (none set: drive A: is the current directory)\n"
    "  PIKOSEL_CONSOLE\n"
    "             terminal: draw on the terminal; pc98: write the PC-98 byte\n"
    "             stream to standard output, even with -p (default: terminal\n"
    "             when standard output is a terminal or -p moved the screen to\n"
    "             /dev/tty, else pc98)\n"
    "  ESCDELAY   milliseconds a lone Esc waits for the rest of a key sequence\n"
    "             (default 25)\n"
    "  NO_COLOR   set and not empty: no colours (reverse video stays)\n"
    "  PIKOSEL_MOUSE\n"
    "             0: no mouse; 1: the mouse in any terminal (default: where the\n"
    "             terminal reports it, except in GNU screen, which then holds Esc)\n"
    "  PIKOTLIB   DOS directory of the title catalogue TITLE.DAT\n"
    "             (default: the start directory)\n"
    "  TERM, LANG, LC_ALL, LC_CTYPE\n"
    "             the terminal type and its code set\n";

std::vector<std::string> g_arguments;
std::vector<char*> g_argv;

void platform_error(const std::string& message) { std::fprintf(stderr, "pikosel: %s\n", message.c_str()); }

// Outside text shown in a message: what the user typed cannot send
// sequences of its own to the terminal.
std::string shown(const char* text) { return visible_text(text); }

// PIKOSEL_CONSOLE, or what standard output is.
bool choose_console(ConsoleMode* mode) {
  const char* value = std::getenv("PIKOSEL_CONSOLE");
  if (console_mode_from(value, ::isatty(1) != 0, mode)) return true;
  platform_error(std::string("PIKOSEL_CONSOLE must be \"terminal\" or \"pc98\", not \"") + shown(value) + "\"");
  return false;
}

// -p FILE, --pick FILE, --pick=FILE: the caller's copy of the pick. They
// are taken out of the command line, so that the edit switch is still the
// last argument the system sees; FILE is a host path, kept as its bytes.
// The indexes of the arguments left go into *kept, argv[0] first.
bool take_pick_option(int argc, char** argv, std::vector<int>* kept) {
  constexpr std::string_view long_form = "--pick=";
  kept->clear();
  for (int i = 0; i < argc; ++i) {
    const std::string_view argument = argv[i];
    const bool joined = i > 0 && argument.substr(0, long_form.size()) == long_form;
    const bool separate = i > 0 && (argument == "-p" || argument == "--pick");
    if (!joined && !separate) {
      kept->push_back(i);
      continue;
    }
    const std::string_view target = joined ? argument.substr(long_form.size()) : i + 1 < argc ? argv[++i] : "";
    if (target.empty()) {
      platform_error(std::string(separate ? argument : "--pick=") + " needs a file name (- for standard output)");
      return false;
    }
    pick_set_target(std::string(target));
  }
  return true;
}

// PIKOSEL_CONSOLE asks for the PC-98 byte stream, which keeps to standard
// input and output whatever -p says.
bool pc98_stream_asked() {
  const char* value = std::getenv("PIKOSEL_CONSOLE");
  return value != nullptr && std::strcmp(value, "pc98") == 0;
}

// The command line in Shift-JIS, as the system reads it. A raw Shift-JIS
// argument (a directory name the shell completed) is taken as it is.
bool convert_arguments(char** argv, const std::vector<int>& kept) {
  g_arguments.clear();
  for (int i : kept) {
    std::string converted;
    if (!host_text_to_sjis(argv[i], &converted)) {
      platform_error("argument " + std::to_string(i) + " (\"" + shown(argv[i]) +
                     "\") is neither UTF-8 text that Shift-JIS can hold nor Shift-JIS");
      return false;
    }
    g_arguments.push_back(std::move(converted));
  }
  g_argv.clear();
  for (std::string& argument : g_arguments) g_argv.push_back(argument.data());
  g_argv.push_back(nullptr);
  return true;
}

}  // namespace

namespace {

// A standard descriptor that was closed at start would be handed to the
// first file or pipe opened, and the keyboard would wait on it for ever:
// each closed one is opened on /dev/null (a closed input is then at its end).
void open_closed_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

}  // namespace

int platform_start(int argc, char** argv) {
  open_closed_standard_descriptors();
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(HELP_TEXT, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("pikosel %s\n", PIKOSEL_VERSION);
    return 0;
  }
  std::vector<int> kept;
  if (!take_pick_option(argc, argv, &kept)) return PLATFORM_ERROR;
  std::string error;
  if (!dos_configure_from_environment(&error)) {
    platform_error(error);
    return PLATFORM_ERROR;
  }
  // With the choice on standard output, the screen and the keys go to the
  // controlling terminal, before the console is chosen by what it is.
  if (pick_needs_terminal() && !pc98_stream_asked() && !pick_take_terminal(&error)) {
    platform_error(error);
    return PLATFORM_ERROR;
  }
  // The start directory holds the hand-over file: what killed runs left
  // there goes before this run writes.
  if (char* start = getcwd(nullptr, 0)) {
    dos_clear_leftovers(start);
    std::free(start);
  }
  ConsoleMode mode = ConsoleMode::pc98;
  if (!choose_console(&mode)) return PLATFORM_ERROR;
  if (!convert_arguments(argv, kept)) return PLATFORM_ERROR;

  if (!console_open(mode, &error)) {
    platform_error(error);
    return PLATFORM_ERROR;
  }
  // The terminal's mode is saved here, before anything changes it, and given
  // back at exit whatever way the program ends.
  static RawModeGuard raw_mode_guard;
  terminal_raw_enter();
  signals_install();
  return -1;
}

int platform_argc() { return static_cast<int>(g_arguments.size()); }

char** platform_argv() { return g_argv.data(); }
