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

#include "platform/closing_notes_output.h"
#include "platform/codeset/sjis.h"
#include "platform/codeset/visible_text.h"
#include "platform/command_options.h"
#include "platform/console/console_wiring.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_host.h"
#include "platform/outside_directories.h"
#include "platform/pick_output.h"
#include "platform/process/signals.h"
#include "platform/process/terminal_mode.h"
#include "platform/resume_record.h"

namespace {

// Every way to call the program: the top of the help, and what a usage
// error shows.
#define PIKOSEL_SYNOPSIS                                         \
  "Usage: pikosel [DIRECTORY] [/E]\n"                            \
  "       pikosel -p FILE [-0] [--hand-over] [DIRECTORY] [/E]\n" \
  "       pikosel -h | --help | -V | --version\n"

const char USAGE_TEXT[] = PIKOSEL_SYNOPSIS;

const char HELP_TEXT[] = PIKOSEL_SYNOPSIS
    "\n"
    "Shows the LOGO files (*.LG) of a directory with their comments from\n"
    "TITLE.DAT, and hands the one picked over to LOGO in TEMP.$$$.\n"
    "\n"
    "  DIRECTORY  the directory to list, in DOS form (A:\\LOGO) or as a host\n"
    "             path inside a drive (/srv/class/week1 is B:\\WEEK1 when\n"
    "             PIKOSEL_DRIVE_B=/srv/class); \".\" lists the current directory;\n"
    "             without it the source recorded in TEMP.$$$ is listed again\n"
    "  /E, -E     edit mode (the last argument): the picked file is edited,\n"
    "             and a new file can be named\n"
    "  -h, --help     print this help and exit\n"
    "  -V, --version  print the version and exit\n"
    "  -p FILE, --pick FILE\n"
    "             after Enter, also write the host path of the picked file (or of\n"
    "             the new file) and a line feed to FILE; \"-\" is standard output,\n"
    "             and the screen and the keys then use the terminal (/dev/tty);\n"
    "             Esc, or Enter on nothing, writes nothing and ends with 130;\n"
    "             on a terminal, control bytes in the path (in a locale that is\n"
    "             not UTF-8, every byte past ASCII) are shown $'\\033'; -p - with\n"
    "             standard output closed is a usage error. TEMP.$$$ is neither\n"
    "             read nor written: the source listed last is kept for the next\n"
    "             -p run in the same directory under $XDG_STATE_HOME/pikosel/\n"
    "  -0, --print0\n"
    "             with -p, end the path with a NUL instead of a line feed\n"
    "  --hand-over\n"
    "             with -p, read and write TEMP.$$$ as a run without -p does\n"
    "\n"
    "Examples:\n"
    "  f=$(pikosel -p -) || exit; ucblogo \"$f\"\n"
    "             hand the picked file to a LOGO interpreter\n"
    "  f=$(pikosel /e -p -) || exit; \"${EDITOR:-vi}\" \"$f\"\n"
    "             edit the picked file, or a new one\n"
    "  f=$(pikosel -p - /srv/class/week1) && vi \"$f\"\n"
    "             pick from a directory of a drive, named by its host path\n"
    "\n"
    "Exit status: 0 done (with -p: a file picked), 1 a stop with a message\n"
    "(named in English on standard error once the screen is closed),\n"
    "2 a usage or platform error, 130 with -p: left without a pick,\n"
    "128 + n ended by signal n\n"
    "\n"
    "Keys: arrows move, PageDown/F4 next page, PageUp/F5 previous page,\n"
    "F1 current directory, F2 a directory, F3 drives, Enter picks, Esc leaves;\n"
    "letters typed or pasted jump to the first name that begins with them\n"
    "(a file shown under an alias such as BANANA~1 by its host name too).\n"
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
    "  PIKOSEL_JUMP\n"
    "             0: letters typed on the list do not jump to a name\n"
    "  PIKOSEL_MOUSE\n"
    "             0: no mouse; 1: the mouse in any terminal (default: where the\n"
    "             terminal reports it, except in GNU screen, which then holds Esc)\n"
    "  PIKOSEL_PANE\n"
    "             0: no side pane (default: on a terminal of 110 columns or more,\n"
    "             right of the screen, the highlighted file's host name, facts,\n"
    "             comment and first lines)\n"
    "  PIKOTLIB   directory of the title catalogue TITLE.DAT, in DOS form or as\n"
    "             a host path inside a drive (default: the start directory)\n"
    "  XDG_STATE_HOME\n"
    "             where -p keeps its resume records (default: ~/.local/state)\n"
    "  TERM, LANG, LC_ALL, LC_CTYPE\n"
    "             the terminal type and its code set\n";

std::vector<std::string> g_arguments;
std::vector<char*> g_argv;

// PIKOSEL_CONSOLE, or what standard output is.
bool choose_console(ConsoleMode* mode) {
  const char* value = std::getenv("PIKOSEL_CONSOLE");
  if (console_mode_from(value, ::isatty(1) != 0, mode)) return true;
  platform_report(std::string("PIKOSEL_CONSOLE must be \"terminal\" or \"pc98\", not \"") +
                  visible_text(value != nullptr ? value : "") + "\"");
  return false;
}

// PIKOSEL_CONSOLE asks for the PC-98 byte stream, which keeps to standard
// input and output whatever -p says.
bool pc98_stream_asked() {
  const char* value = std::getenv("PIKOSEL_CONSOLE");
  return value != nullptr && std::strcmp(value, "pc98") == 0;
}

// Where the system finds its directory argument in system_arguments (0 for
// none): the one argument, or the first of two when the last is the edit
// switch, by the system's own rule.
size_t directory_argument_at(char** argv, const std::vector<int>& system_arguments) {
  if (system_arguments.size() < 2) return 0;
  const std::string_view last = argv[system_arguments.back()];
  const bool edit_switch = last.size() == 2 && (last[0] == '/' || last[0] == '-') && (last[1] == 'E' || last[1] == 'e');
  return system_arguments.size() - 1 == (edit_switch ? 2u : 1u) ? 1 : 0;
}

// A directory argument that is an absolute host path and no DOS directory:
// its DOS path into *sjis when it lies inside a drive; false with the line
// on standard error when it names something the system cannot list.
bool take_host_directory_argument(const char* argument, bool* converted, std::string* sjis) {
  std::string dos_path;
  const OutsideDirectory kind = resolve_outside_directory(argument, *converted ? sjis->c_str() : nullptr, &dos_path);
  switch (kind) {
    case OutsideDirectory::dos:
    case OutsideDirectory::missing:
      return true;
    case OutsideDirectory::host:
      *sjis = dos_path;
      *converted = true;
      return true;
    default:
      platform_report(outside_directory_problem("the directory " + visible_text(argument), kind));
      return false;
  }
}

// The system's part of the command line in Shift-JIS, as the system reads
// it. A raw Shift-JIS argument (a directory name the shell completed) is
// taken as it is.
bool convert_arguments(char** argv, const std::vector<int>& system_arguments) {
  g_arguments.clear();
  const size_t directory = directory_argument_at(argv, system_arguments);
  for (size_t at = 0; at < system_arguments.size(); ++at) {
    const int i = system_arguments[at];
    std::string converted;
    bool has_sjis = host_text_to_sjis(argv[i], &converted);
    if (at > 0 && at == directory && argv[i][0] == '/' && !take_host_directory_argument(argv[i], &has_sjis, &converted))
      return false;
    if (!has_sjis) {
      platform_report("argument " + std::to_string(i) + " (\"" + visible_text(argv[i]) +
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

// PIKOTLIB in the form the system reads: a host directory inside a drive
// as its DOS path. One that leads outside every drive stops the run; one
// that names no directory is told once the screen has closed.
bool take_catalogue_directory() {
  const char* value = std::getenv("PIKOTLIB");
  if (value == nullptr || value[0] == '\0') return true;
  const char* sjis = dos_getenv("PIKOTLIB");
  std::string dos_path;
  const OutsideDirectory kind = resolve_outside_directory(value, sjis, &dos_path);
  const std::string what = "PIKOTLIB=" + visible_text(value);
  switch (kind) {
    case OutsideDirectory::dos:
      return true;
    case OutsideDirectory::host:
      dos_override_environment("PIKOTLIB", dos_path);
      return true;
    case OutsideDirectory::outside_drives:
      platform_report(outside_directory_problem(what, kind));
      return false;
    default:
      // A value without a Shift-JIS form is no DOS text: the system takes
      // it as unset.
      closing_notes_add(sjis == nullptr && kind == OutsideDirectory::missing
                            ? what + " has no Shift-JIS form: TITLE.DAT is read from the start directory"
                            : outside_directory_problem(what, kind) + ": no comments are shown");
      return true;
  }
}

// Help and version go to standard output; a write that fails (a full disk,
// a closed descriptor) is reported, never passed off as done.
int print_text(const char* text, const char* what) {
  const bool written = std::fputs(text, stdout) >= 0;
  if (std::fflush(stdout) == 0 && written && !std::ferror(stdout)) return 0;
  const int error = errno;
  platform_report(std::string("cannot write the ") + what + ": " + std::strerror(error));
  return PLATFORM_ERROR;
}

// What the command line asks of the platform itself; -1 when the selector runs.
int answer_own_options(const CommandOptions& options, char** argv) {
  switch (options.action) {
    case CommandAction::help:
      return print_text(HELP_TEXT, "help text");
    case CommandAction::version:
      return print_text((std::string("pikosel ") + PIKOSEL_VERSION + "\n").c_str(), "version");
    case CommandAction::usage_error:
      if (options.missing_value) {
        platform_report("option " + visible_text(argv[options.bad_argument]) + " needs " +
                        (options.value_name != nullptr ? options.value_name : "a value"));
      } else {
        platform_report("unknown option \"" + visible_text(argv[options.bad_argument]) +
                        "\" (pikosel --help lists the options)");
      }
      std::fputs(USAGE_TEXT, stderr);
      return PLATFORM_ERROR;
    case CommandAction::run:
      break;
  }
  return -1;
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
  // The options come first, while a closed standard output still shows as
  // one: help written to it is an error, not a success.
  const CommandOptions options = read_command_options(argc, argv);
  const int answered = answer_own_options(options, argv);
  if (answered >= 0) return answered;
  bool print0 = false;
  bool hand_over = false;
  for (const OptionValue& value : options.values) {
    if (value.kind == OptionKind::pick) pick_set_target(value.text);
    if (value.kind == OptionKind::print0) print0 = true;
    if (value.kind == OptionKind::hand_over) hand_over = true;
  }
  if ((print0 || hand_over) && !pick_requested()) {
    platform_report(print0 ? "option -0 ends the picked path, and needs -p FILE"
                           : "option --hand-over keeps TEMP.$$$ for a pick, and needs -p FILE");
    std::fputs(USAGE_TEXT, stderr);
    return PLATFORM_ERROR;
  }
  // Seen before the closed descriptors are opened on /dev/null, where the
  // path would go unseen.
  std::string error;
  if (!pick_output_open(&error)) {
    platform_report(error);
    std::fputs(USAGE_TEXT, stderr);
    return PLATFORM_ERROR;
  }
  open_closed_standard_descriptors();
  if (print0) pick_set_terminator('\0');
  if (!dos_configure_from_environment(&error)) {
    platform_report(error);
    return PLATFORM_ERROR;
  }
  // With the choice on standard output, the screen and the keys go to the
  // controlling terminal, before the console is chosen by what it is.
  if (pick_needs_terminal() && !pc98_stream_asked() && !pick_take_terminal(&error)) {
    platform_report(error);
    return PLATFORM_ERROR;
  }
  // The start directory holds the hand-over file: what killed runs left
  // there goes before this run writes.
  dos_clear_leftovers(".");
  pick_clear_leftovers();
  // A pick leaves nothing behind in the start directory: TEMP.$$$ is kept
  // as the picker's resume record instead, unless --hand-over asks for it.
  if (pick_requested() && !hand_over) resume_record_set_up();
  ConsoleMode mode = ConsoleMode::pc98;
  if (!choose_console(&mode)) return PLATFORM_ERROR;
  if (!convert_arguments(argv, options.system_arguments)) return PLATFORM_ERROR;
  if (!take_catalogue_directory()) return PLATFORM_ERROR;

  // The handlers come before anything changes the terminal: a signal from
  // here on gives back whatever was changed.
  signals_install();
  if (!console_open(mode, &error)) {
    platform_report(error);
    return PLATFORM_ERROR;
  }
  // The terminal's mode is saved here, before anything changes it, and given
  // back at exit whatever way the program ends.
  static RawModeGuard raw_mode_guard;
  terminal_raw_enter();
  return -1;
}

int platform_argc() { return static_cast<int>(g_arguments.size()); }

char** platform_argv() { return g_argv.data(); }
