// One row per option: a new option is a new row here.
#include "platform/command_options.h"

#include <cstring>

namespace {

const ProgramOption OPTIONS[] = {
    {"-h", "--help", OptionKind::help, false},
    {"-V", "--version", OptionKind::version, false},
    // The system's edit switch in its hyphen forms (/E and /e are no options).
    {"-E", nullptr, OptionKind::system, false},
    {"-e", nullptr, OptionKind::system, false},
};

bool same(const char* name, const char* argument) { return name != nullptr && std::strcmp(name, argument) == 0; }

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
    if (option == nullptr) {
      if (looks_like_option(argument)) {
        result.action = CommandAction::usage_error;
        result.bad_argument = i;
        return result;
      }
      result.system_arguments.push_back(i);
      continue;
    }
    if (option->kind == OptionKind::help || option->kind == OptionKind::version) {
      result.action = option->kind == OptionKind::help ? CommandAction::help : CommandAction::version;
      return result;
    }
    if (option->kind == OptionKind::system) result.system_arguments.push_back(i);
    if (!option->takes_value) continue;
    if (i + 1 >= argc) {
      result.action = CommandAction::usage_error;
      result.bad_argument = i;
      result.missing_value = true;
      return result;
    }
    ++i;
    if (option->kind == OptionKind::system) {
      result.system_arguments.push_back(i);
    } else {
      result.values.push_back({option->kind, i});
    }
  }
  return result;
}
