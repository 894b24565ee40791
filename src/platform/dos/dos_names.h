// 8.3 names: how host names appear to DOS (valid names as themselves,
// the rest under BASE~N.EXT aliases), and the 11-byte FCB form in which
// path elements and search templates are compared. All text is Shift-JIS.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Name and extension fields, blank padded, as a directory entry holds them.
using FcbName = std::array<char, 11>;

// Raises a-z outside double-byte characters.
std::string dos_upper(std::string_view sjis);

// True for an upper-case 8.3 name: base 1-8 bytes, optional "." and 1-3
// bytes, no control, blank or reserved byte inside a part.
bool is_valid_dos_name(std::string_view sjis);

// The DOS name of each host name of one directory (UTF-8, raw Shift-JIS or
// any bytes), in the same order: the converted upper-case name when it is
// valid and no other name converts to it, otherwise an alias.
std::vector<std::string> dos_names_for(const std::vector<std::string>& host_names);
// The same, and in *order the indexes of host_names in byte order of the
// DOS names they get.
std::vector<std::string> dos_names_in_order(const std::vector<std::string>& host_names, std::vector<uint32_t>* order);

// "NAME.EXT" into fields.
FcbName fcb_from_dos_name(std::string_view dos_name);

// A typed path element (a name, or a search template when wildcards is
// true) in FCB form, upper-cased and cut to 8 and 3 bytes as DOS cuts it.
// "*" fills the rest of its field with "?". False for an element DOS
// refuses: empty base, a second dot, a reserved byte, a wildcard in a name.
bool fcb_from_element(std::string_view element, bool wildcards, FcbName* out);

// Template against an entry's fields: "?" matches any byte, padding
// included; a double-byte character matches only itself or "??".
bool fcb_matches(const FcbName& pattern, const FcbName& name);

// Fields back to "NAME.EXT".
std::string dos_name_from_fcb(const FcbName& fields);
