// Alias numbers: the BASE~N.EXT names of the host names of one directory
// that cannot appear under a name of their own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// No alias keeps more of a base than its first 6 bytes (BASE~1), whole
// characters: a base cut there has the same aliases as the whole one.
constexpr size_t alias_base_bytes = 6;

// What one alias is made of: the bytes of a host name that may stand in a
// DOS name (upper case, Shift-JIS), before its last dot and up to three
// after it.
struct AliasWish {
  std::string base;
  std::string extension;
};

// The alias of each wish, in the order given (the byte order of the host
// names): the lowest N from 1 whose BASE~N.EXT is neither one of the taken
// names nor the alias of an earlier wish, BASE cut so that it, "~" and N fit
// 8 bytes (never inside a double-byte character). Linear in the wishes and
// the taken names: no number is tried twice for the same BASE and EXT.
std::vector<std::string> dos_number_aliases(const std::vector<AliasWish>& wishes,
                                            const std::vector<std::string_view>& taken);
