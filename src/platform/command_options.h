// The platform's own options on the command line, read before anything else
// starts: help and version, and the usage errors of a Linux command line.
// Everything else (a directory, the edit switch) belongs to the system.
#pragma once

#include <vector>

enum class OptionKind {
  help,       // print the help text and end
  version,    // print the version and end
  pick,       // -p FILE: where the host path of the picked file goes
  print0,     // -0: the picked path ends with a NUL, not a line feed
  hand_over,  // --hand-over: with -p, TEMP.$$$ read and written as without -p
  system,     // an argument of the system's own, such as the edit switch
};

struct ProgramOption {
  const char* short_name;  // "-h"; nullptr when there is none
  const char* long_name;   // "--help"; nullptr when there is none
  OptionKind kind;
  bool takes_value;        // the next argument (or, for the long name, "=VALUE") is its value, never an option
  const char* value_name;  // what the value is, for the usage error; nullptr without a value
};

enum class CommandAction {
  run,          // start the selector with system_arguments
  help,         // print the help text, exit 0
  version,      // print the version, exit 0
  usage_error,  // print error and the usage line, exit 2
};

// The value an option took: text, from argv[index] (after the "=" of a
// joined long form); null for an option that takes none.
struct OptionValue {
  OptionKind kind;
  int index;
  const char* text;
};

struct CommandOptions {
  CommandAction action = CommandAction::run;
  int bad_argument = -1;              // usage_error: the index of the argument at fault
  bool missing_value = false;         // usage_error: it is an option whose value is missing or empty
  const char* value_name = nullptr;   // usage_error with missing_value: what the value is
  std::vector<int> system_arguments;  // indexes into argv of what the system reads, 0 first
  std::vector<OptionValue> values;    // the platform's options that were given, with their values
};

// Reads argv left to right; the first help, version or usage error decides.
CommandOptions read_command_options(int argc, const char* const* argv);
