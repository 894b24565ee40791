// 8.3 names: how host names appear to DOS (valid names as themselves,
// the rest under BASE~N.EXT aliases), and the 11-byte FCB form in which
// path elements and search templates are compared. All text is Shift-JIS.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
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

// A DOS name padded with NULs (at most 12 bytes): the byte order of these
// is the byte order of the names.
using DosName = std::array<char, 16>;
DosName dos_name_from_text(std::string_view name);
inline std::string_view dos_name_text(const DosName& name) { return {name.data()}; }
// Byte order (unsigned bytes: Shift-JIS after ASCII), eight bytes at a
// time: names are sorted by the hundred thousand.
inline bool dos_name_below(const DosName& a, const DosName& b) {
  uint64_t a_high = 0;
  uint64_t b_high = 0;
  std::memcpy(&a_high, a.data(), sizeof a_high);
  std::memcpy(&b_high, b.data(), sizeof b_high);
  if (a_high != b_high) return __builtin_bswap64(a_high) < __builtin_bswap64(b_high);
  uint64_t a_low = 0;
  uint64_t b_low = 0;
  std::memcpy(&a_low, a.data() + sizeof a_high, sizeof a_low);
  std::memcpy(&b_low, b.data() + sizeof b_high, sizeof b_low);
  return __builtin_bswap64(a_low) < __builtin_bswap64(b_low);
}

// The extension of a DOS name (at most 3 bytes, Shift-JIS; empty for none).
struct DosExtension {
  std::array<char, 3> bytes{};
  uint8_t length = 0;
  bool operator==(const DosExtension& other) const = default;
  uint32_t key() const;  // one number per extension
};
// The extension of the DOS name a host name gets, whether that name is its
// own or an alias. Only names of one extension can take each other's DOS
// names (a valid name two host names give, an alias number), so each
// extension's names are named apart from the rest, and a search asks only
// for the extensions its template can match.
DosExtension dos_extension_of(std::string_view host_name);
// Whether a template's extension field matches names of this extension.
bool fcb_extension_matches(const FcbName& pattern, const DosExtension& extension);

// The host names of one directory, each ended by a NUL, in one block.
struct HostNameList {
  const char* block = nullptr;
  const uint32_t* starts = nullptr;  // where each name begins
  size_t count = 0;
  size_t block_size = 0;
  // Each name ends at the next one's start, less its NUL.
  std::string_view operator[](size_t i) const {
    const size_t end = i + 1 < count ? starts[i + 1] : block_size;
    return {block + starts[i], end - starts[i] - 1};
  }
};

struct NamedEntry {
  uint32_t index;  // of its host name in the list
  DosName name;
};
// The DOS names of the host names at members, which must be every name of
// the list with one extension: into *out, in byte order of the DOS names.
void dos_name_group(const HostNameList& names, const std::vector<uint32_t>& members, std::vector<NamedEntry>* out);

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
DosName dos_name_of_fields(const FcbName& fields);
