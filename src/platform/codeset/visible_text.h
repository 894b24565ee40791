// Outside text (a drive variable, a directory, TERM, a locale) in a message
// for the terminal: a byte that is not part of a printable character of the
// code set shows as a visible escape such as "\x9b", so that no such value
// can reach the terminal as a command of its own.
#pragma once

#include <string>
#include <string_view>

// For the code set nl_langinfo(CODESET) names: "UTF-8" and "EUC-JP" keep
// their printable characters; in any other code set only printable ASCII
// stays. C0 controls, DEL, C1 controls and invalid sequences are escaped
// in every code set.
std::string visible_text_in(std::string_view bytes, std::string_view codeset);
// The length of the printable character of the code set at the front of
// bytes, as visible_text_in keeps it; 0 for a byte it escapes.
size_t printable_length(std::string_view bytes, std::string_view codeset);
// The same for the code set of the host's locale (LC_ALL, LC_CTYPE, LANG).
std::string visible_text(std::string_view bytes);
