// One row per option: a new option is a new row here.
#include "platform/command_options.h"

#include <cstring>

namespace {

// Both lookups scan the rows from the top and take the first match. A null name marks a form the
// option lacks, and value_name is set just where the option takes a value.
const ProgramOption OPTIONS[] = {
    {"-h", "--help", OptionKind::help, false, nullptr},
    {"-V", "--version", OptionKind::version, false, nullptr},
    {"-p", "--pick", OptionKind::pick, true, "a file name (- for standard output)"},
    {"-0", "--print0", OptionKind::print0, false, nullptr},
    {nullptr, "--hand-over", OptionKind::hand_over, false, nullptr},
    // The system's edit switch in its hyphen forms (/E and /e are no options).
    {"-E", nullptr, OptionKind::system, false, nullptr},
    {"-e", nullptr, OptionKind::system, false, nullptr},
};

// The null test comes first because strcmp must not be given a null pointer, and some rows lack
// one form.
bool same(const char* name, const char* argument) { return name != nullptr && std::strcmp(name, argument) == 0; }

// "--pick=FILE": the option of a long name that takes a value, with the
// value's start in *value.
const ProgramOption* joined_option(const char* argument, const char** value) {
  const char* equals = std::strchr(argument, '=');
  if (argument[0] != '-' || argument[1] != '-' || equals == nullptr) return nullptr;
  const size_t length = static_cast<size_t>(equals - argument);
  for (const ProgramOption& option : OPTIONS) {
    // The lengths must agree as well, or a shortened name would pass: "--pick=out" gives length 6
    // and the value "out", while "--pic=out" gives 5 and matches no row.
    if (option.long_name != nullptr && option.takes_value && std::strlen(option.long_name) == length &&
        std::strncmp(option.long_name, argument, length) == 0) {
      *value = equals + 1;
      return &option;
    }
  }
  return nullptr;
}

const ProgramOption* option_named(const char* argument) {
  for (const ProgramOption& option : OPTIONS) {
    if (same(option.short_name, argument) || same(option.long_name, argument)) return &option;
  }
  return nullptr;
}

// "--anything" and "-X..." are meant as options; "-" alone and every DOS
// form ("/E", "A:\LOGO", "\WORK", "..") are not.
bool looks_like_option(const char* argument) { return argument[0] == '-' && argument[1] != '\0'; }

}  // namespace

CommandOptions read_command_options(int argc, const char* const* argv) {
  CommandOptions result;
  if (argc > 0) result.system_arguments.push_back(0);
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    const ProgramOption* option = option_named(argument);
    const char* joined_value = nullptr;
    if (option == nullptr) option = joined_option(argument, &joined_value);
    if (option == nullptr) {
      // The first unknown option ends the reading; "--help=x" lands here too, since joined_option
      // passes over options that take no value.
      if (looks_like_option(argument)) {
        result.action = CommandAction::usage_error;
        result.bad_argument = i;
        return result;
      }
      result.system_arguments.push_back(i);
      continue;
    }
    // Returns at once, so later arguments are not examined, not even for errors.
    if (option->kind == OptionKind::help || option->kind == OptionKind::version) {
      result.action = option->kind == OptionKind::help ? CommandAction::help : CommandAction::version;
      return result;
    }
    if (option->kind == OptionKind::system) result.system_arguments.push_back(i);
    if (!option->takes_value) {
      if (option->kind != OptionKind::system) result.values.push_back({option->kind, i, nullptr});
      continue;
    }
    // i may move on to the value below, while a usage error must point at the option itself.
    const int at = i;
    const char* value = joined_value;
    // The next argument is taken even when it begins with a hyphen: "-p -h" stores "-h" as the
    // file name and does not ask for help.
    if (value == nullptr && i + 1 < argc) value = argv[++i];
    if (value == nullptr || value[0] == '\0') {
      result.action = CommandAction::usage_error;
      result.bad_argument = at;
      result.missing_value = true;
      result.value_name = option->value_name;
      return result;
    }
    if (option->kind == OptionKind::system) {
      result.system_arguments.push_back(i);
    } else {
      // i is where the text stands: with the option at argv[1] it is 2 for "-p out" and 1 for
      // "--pick=out".
      result.values.push_back({option->kind, i, value});
    }
  }
  return result;
}
