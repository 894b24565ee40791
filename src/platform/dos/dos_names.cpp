#include "platform/dos/dos_names.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "platform/codeset/sjis.h"
#include "platform/dos/dos_aliases.h"

namespace {

constexpr size_t base_limit = 8;
constexpr size_t extension_limit = 3;

// Bytes that may not stand inside a name or extension. Wildcards are
// refused too: a name holding them could never be opened by its name.
constexpr std::array<bool, 256> make_reserved_bytes() {
  std::array<bool, 256> reserved{};
  for (int b = 0; b <= 0x20; ++b) reserved[static_cast<size_t>(b)] = true;
  for (const char* p = ".\"/\\[]:|<>+=;,*?"; *p != 0; ++p) reserved[static_cast<unsigned char>(*p)] = true;
  return reserved;
}
constexpr std::array<bool, 256> RESERVED_BYTES = make_reserved_bytes();

// A table: this runs for every byte of every name of every directory read.
bool is_reserved_byte(unsigned char b) { return RESERVED_BYTES[b]; }

// What a byte is to a name, one look-up per byte.
enum ByteKind : uint8_t { plain_byte, reserved_byte, dot_byte, lead_byte };

constexpr std::array<uint8_t, 256> make_byte_kinds() {
  std::array<uint8_t, 256> kinds{};
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    kinds[byte] = byte == '.'            ? dot_byte
                  : sjis_is_lead(byte)   ? lead_byte
                  : RESERVED_BYTES[byte] ? reserved_byte
                                         : plain_byte;
  }
  return kinds;
}
constexpr std::array<uint8_t, 256> BYTE_KINDS = make_byte_kinds();

size_t char_length(std::string_view text, size_t at) {
  return (sjis_is_lead(static_cast<unsigned char>(text[at])) && at + 1 < text.size()) ? 2 : 1;
}

// Position of the first (or last) single-byte dot, npos when none.
size_t find_dot(std::string_view text, bool last) {
  size_t found = std::string_view::npos;
  for (size_t at = 0; at < text.size(); ++at) {
    const auto b = static_cast<unsigned char>(text[at]);
    if (sjis_is_lead(b)) {
      if (at + 1 < text.size()) ++at;  // the trail byte is no dot
    } else if (b == '.') {
      found = at;
      if (!last) break;
    }
  }
  return found;
}

// The host name in Shift-JIS (a raw Shift-JIS name as it is); of any other
// name, characters that have no Shift-JIS form and bytes that are no UTF-8
// left out.
std::string convertible_part(std::string_view host) {
  std::string whole;
  if (host_text_to_sjis(host, &whole)) return whole;
  std::string kept;
  for (size_t at = 0; at < host.size();) {
    char32_t ignored = 0;
    const size_t length = decode_utf8(host.substr(at), &ignored);
    if (length == 0) {
      ++at;
      continue;
    }
    std::string one;
    if (utf8_to_sjis(host.substr(at, length), &one)) kept += one;
    at += length;
  }
  return kept;
}

// Appends to *out (empty) the bytes of `source` that may stand in a name,
// in order, a-z raised, at most `limit` of them and no double-byte
// character cut. Upper-casing here is dos_upper's: a-z outside double-byte
// characters.
void raised_valid_bytes(std::string_view source, size_t limit, std::string* out) {
  for (size_t at = 0; at < source.size(); ++at) {
    const char c = source[at];
    const uint8_t kind = BYTE_KINDS[static_cast<unsigned char>(c)];
    if (kind == lead_byte && at + 1 < source.size()) {
      if (out->size() + 2 > limit) break;
      out->push_back(c);
      out->push_back(source[++at]);
    } else if (kind == plain_byte) {
      if (out->size() + 1 > limit) break;
      out->push_back((c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c);
    }
    // Reserved bytes, the dot among them, and a lead byte without its trail
    // are left out.
  }
}

// A host name without the leading dots that mark it hidden, not an extension.
std::string_view without_leading_dots(std::string_view host) {
  while (!host.empty() && host.front() == '.') host.remove_prefix(1);
  return host;
}

AliasWish alias_parts(std::string_view host) {
  host = without_leading_dots(host);
  // ASCII is its own Shift-JIS form, and holds no double-byte character.
  const bool ascii = is_ascii(host);
  const std::string converted = ascii ? std::string() : convertible_part(host);
  const std::string_view sjis = ascii ? host : std::string_view(converted);
  const size_t dot = ascii ? sjis.rfind('.') : find_dot(sjis, true);
  AliasWish parts;
  // Of the base no more than an alias can keep.
  raised_valid_bytes(sjis.substr(0, dot), alias_base_bytes, &parts.base);
  if (dot != std::string_view::npos) raised_valid_bytes(sjis.substr(dot + 1), extension_limit, &parts.extension);
  return parts;
}

}  // namespace

std::string dos_upper(std::string_view sjis) {
  std::string out(sjis);
  for (size_t at = 0; at < out.size();) {
    const size_t length = char_length(out, at);
    if (length == 1 && out[at] >= 'a' && out[at] <= 'z') out[at] = static_cast<char>(out[at] - 'a' + 'A');
    at += length;
  }
  return out;
}

// One pass over the name (it runs for every name of every directory read):
// the first single-byte dot ends the base; a double-byte character is
// taken whole, whatever its second byte.
bool is_valid_dos_name(std::string_view sjis) {
  size_t limit = base_limit;
  size_t length = 0;  // bytes of the part being read
  bool in_extension = false;
  for (size_t at = 0; at < sjis.size();) {
    switch (BYTE_KINDS[static_cast<unsigned char>(sjis[at])]) {
      case lead_byte:
        if (at + 1 >= sjis.size()) return false;
        length += 2;
        at += 2;
        break;
      case dot_byte:
        // A second dot is a reserved byte inside the extension.
        if (in_extension || length == 0 || length > limit) return false;
        in_extension = true;
        limit = extension_limit;
        length = 0;
        ++at;
        break;
      case reserved_byte:
        return false;
      default:
        ++length;
        ++at;
        break;
    }
    if (length > limit) return false;
  }
  return length > 0 && length <= limit;
}

namespace {

// The converted, upper-case form of a host name when it is a valid DOS name.
// A name in raw Shift-JIS bytes is its own Shift-JIS form.
bool valid_dos_form(std::string_view host_name, DosName* out) {
  out->fill('\0');
  // ASCII is its own Shift-JIS form: no conversion needed, and a name of
  // more bytes than 8.3 can hold is none (a camera's IMG_20230101_00001.LG).
  if (is_ascii(host_name)) {
    if (host_name.size() > base_limit + 1 + extension_limit) return false;
    for (size_t i = 0; i < host_name.size(); ++i) {
      const char c = host_name[i];
      (*out)[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return is_valid_dos_name(std::string_view(out->data(), host_name.size()));
  }
  std::string sjis;
  if (!host_text_to_sjis(host_name, &sjis)) return false;
  sjis = dos_upper(sjis);
  if (sjis.size() >= out->size() || !is_valid_dos_name(sjis)) return false;
  std::copy(sjis.begin(), sjis.end(), out->begin());
  return true;
}

}  // namespace

DosName dos_name_from_text(std::string_view name) {
  DosName out{};
  std::copy_n(name.begin(), std::min<size_t>(name.size(), 12), out.begin());
  return out;
}

uint32_t DosExtension::key() const {
  return static_cast<uint32_t>(static_cast<unsigned char>(bytes[0])) |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[2])) << 16 | static_cast<uint32_t>(length) << 24;
}

// Runs for every name of every directory read: an extension of ASCII bytes
// is its own Shift-JIS form and is raised and cut here; only one holding
// other bytes takes the whole name's conversion. The last single-byte dot
// of the converted name is the last dot byte of the host name, as no
// character of UTF-8 or Shift-JIS holds a dot byte of its own.
DosExtension dos_extension_of(std::string_view host_name) {
  DosExtension extension;
  const void* found = memrchr(host_name.data(), '.', host_name.size());
  if (found == nullptr) return extension;
  const size_t dot = static_cast<size_t>(static_cast<const char*>(found) - host_name.data());
  // The dots that begin a name mark it hidden: they start no extension.
  if (std::all_of(host_name.begin(), host_name.begin() + static_cast<std::ptrdiff_t>(dot),
                  [](char c) { return c == '.'; })) {
    return extension;
  }
  const std::string_view host = without_leading_dots(host_name);
  const std::string_view after = host_name.substr(dot + 1);
  if (!is_ascii(after)) {
    const std::string bytes = alias_parts(host).extension;
    std::copy(bytes.begin(), bytes.end(), extension.bytes.begin());
    extension.length = static_cast<uint8_t>(bytes.size());
    return extension;
  }
  for (const char c : after) {
    if (BYTE_KINDS[static_cast<unsigned char>(c)] != plain_byte) continue;
    extension.bytes[extension.length++] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (extension.length == extension_limit) break;
  }
  return extension;
}

namespace {

// What naming a group takes beside its result, kept for the next group
// of the thread: a scan names a hundred thousand directories' groups.
struct GroupRoom {
  std::vector<uint32_t> valid;  // positions of names that convert to a valid name
  std::vector<uint8_t> own;     // 1: the valid name is its alone
  std::vector<std::string_view> taken;
  std::vector<uint32_t> need_alias;
  std::vector<AliasWish> wishes;
};
thread_local GroupRoom t_room;

}  // namespace

void dos_name_group(const HostNameList& names, const std::vector<uint32_t>& members, std::vector<NamedEntry>* out) {
  std::vector<NamedEntry>& group = *out;
  GroupRoom& room = t_room;
  group.resize(members.size());
  room.valid.clear();
  for (size_t at = 0; at < members.size(); ++at) {
    group[at].index = members[at];
    if (valid_dos_form(names[members[at]], &group[at].name)) room.valid.push_back(static_cast<uint32_t>(at));
  }
  // A valid name that two host names give is nobody's: both get aliases.
  std::sort(room.valid.begin(), room.valid.end(),
            [&](uint32_t a, uint32_t b) { return dos_name_below(group[a].name, group[b].name); });
  room.own.assign(group.size(), 0);
  room.taken.clear();
  for (size_t at = 0; at < room.valid.size();) {
    size_t end = at + 1;
    while (end < room.valid.size() && group[room.valid[end]].name == group[room.valid[at]].name) ++end;
    if (end == at + 1) {
      room.own[room.valid[at]] = 1;
      room.taken.push_back(dos_name_text(group[room.valid[at]].name));
    }
    at = end;
  }
  room.need_alias.clear();
  for (uint32_t at = 0; at < group.size(); ++at) {
    if (room.own[at] == 0) room.need_alias.push_back(at);
  }
  if (!room.need_alias.empty()) {
    // Aliases are numbered in byte order of the host names.
    std::sort(room.need_alias.begin(), room.need_alias.end(), [&](uint32_t a, uint32_t b) {
      const int order = names[group[a].index].compare(names[group[b].index]);
      return order != 0 ? order < 0 : a < b;
    });
    room.wishes.clear();
    for (const uint32_t at : room.need_alias) room.wishes.push_back(alias_parts(names[group[at].index]));
    const std::vector<std::string> aliases = dos_number_aliases(room.wishes, room.taken);
    for (size_t k = 0; k < room.need_alias.size(); ++k) group[room.need_alias[k]].name = dos_name_from_text(aliases[k]);
  }
  // Mostly the order the names came in is nearly that of their DOS names.
  const auto below = [](const NamedEntry& a, const NamedEntry& b) { return dos_name_below(a.name, b.name); };
  if (!std::is_sorted(group.begin(), group.end(), below)) std::sort(group.begin(), group.end(), below);
}

std::vector<std::string> dos_names_for(const std::vector<std::string>& host_names) {
  return dos_names_in_order(host_names, nullptr);
}

std::vector<std::string> dos_names_in_order(const std::vector<std::string>& host_names, std::vector<uint32_t>* order) {
  std::string block;
  std::vector<uint32_t> starts;
  starts.reserve(host_names.size());
  for (const std::string& name : host_names) {
    starts.push_back(static_cast<uint32_t>(block.size()));
    block.append(name).push_back('\0');
  }
  const HostNameList list{block.data(), starts.data(), starts.size(), block.size()};
  // Each extension's names apart, in the order the extensions first come.
  std::vector<uint32_t> keys;
  std::vector<std::vector<uint32_t>> groups;
  for (uint32_t i = 0; i < list.count; ++i) {
    const uint32_t key = dos_extension_of(list[i]).key();
    const auto found = std::find(keys.begin(), keys.end(), key);
    if (found == keys.end()) {
      keys.push_back(key);
      groups.emplace_back(1, i);
    } else {
      groups[static_cast<size_t>(found - keys.begin())].push_back(i);
    }
  }
  std::vector<NamedEntry> all;
  std::vector<NamedEntry> named;
  for (const std::vector<uint32_t>& members : groups) {
    dos_name_group(list, members, &named);
    all.insert(all.end(), named.begin(), named.end());
  }
  std::sort(all.begin(), all.end(),
            [](const NamedEntry& a, const NamedEntry& b) { return dos_name_below(a.name, b.name); });
  std::vector<std::string> names(host_names.size());
  if (order != nullptr) order->clear();
  for (const NamedEntry& entry : all) {
    names[entry.index] = dos_name_text(entry.name);
    if (order != nullptr) order->push_back(entry.index);
  }
  return names;
}

FcbName fcb_from_dos_name(std::string_view dos_name) {
  FcbName fields;
  fields.fill(' ');
  if (dos_name == "." || dos_name == "..") {
    std::copy(dos_name.begin(), dos_name.end(), fields.begin());
    return fields;
  }
  const size_t dot = find_dot(dos_name, false);
  const std::string_view base = dos_name.substr(0, std::min(dot, dos_name.size()));
  std::copy_n(base.begin(), std::min(base.size(), base_limit), fields.begin());
  if (dot != std::string_view::npos) {
    const std::string_view extension = dos_name.substr(dot + 1);
    std::copy_n(extension.begin(), std::min(extension.size(), extension_limit), fields.begin() + base_limit);
  }
  return fields;
}

namespace {

// Fills one field from `part`; false for a byte DOS refuses.
bool fill_field(std::string_view part, bool wildcards, char* field, size_t limit) {
  size_t filled = 0;
  for (size_t at = 0; at < part.size() && filled < limit;) {
    const size_t length = char_length(part, at);
    const auto b = static_cast<unsigned char>(part[at]);
    if (length == 2) {
      if (filled + 2 > limit) break;  // DOS cuts before a character that does not fit
      field[filled++] = part[at];
      field[filled++] = part[at + 1];
    } else if (wildcards && b == '*') {
      std::fill(field + filled, field + limit, '?');
      return true;  // the rest of the field is dropped
    } else if (wildcards && b == '?') {
      field[filled++] = '?';
    } else if (is_reserved_byte(b) || sjis_is_lead(b)) {
      return false;
    } else {
      field[filled++] = part[at];
    }
    at += length;
  }
  return true;
}

}  // namespace

bool fcb_from_element(std::string_view element, bool wildcards, FcbName* out) {
  out->fill(' ');
  if (element == "." || element == "..") {
    std::copy(element.begin(), element.end(), out->begin());
    return true;
  }
  const std::string upper = dos_upper(element);
  const size_t dot = find_dot(upper, false);
  const std::string_view base = std::string_view(upper).substr(0, std::min(dot, upper.size()));
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : std::string_view(upper).substr(dot + 1);
  if (base.empty() || find_dot(extension, false) != std::string_view::npos) return false;
  return fill_field(base, wildcards, out->data(), base_limit) &&
         fill_field(extension, wildcards, out->data() + base_limit, extension_limit);
}

namespace {

// One field of a template against the same field of a name.
bool field_matches(const FcbName& pattern, const FcbName& name, size_t from, size_t to) {
  // The usual fields of a template, all wild or all given, settle at once:
  // a field of the name equal to the template's matches it (no name holds
  // a '?'), and one all of '?' matches any.
  const size_t length = to - from;
  if (std::memcmp(pattern.data() + from, name.data() + from, length) == 0) return true;
  if (std::memcmp(pattern.data() + from, "????????", length) == 0) return true;
  for (size_t at = from; at < to;) {
    const auto b = static_cast<unsigned char>(name[at]);
    if (sjis_is_lead(b) && at + 1 < to) {
      const bool wild = pattern[at] == '?' && pattern[at + 1] == '?';
      const bool same = pattern[at] == name[at] && pattern[at + 1] == name[at + 1];
      if (!wild && !same) return false;
      at += 2;
    } else {
      if (pattern[at] != '?' && pattern[at] != name[at]) return false;
      ++at;
    }
  }
  return true;
}

}  // namespace

bool fcb_matches(const FcbName& pattern, const FcbName& name) {
  // The extension first: in a directory search most names fail there.
  return field_matches(pattern, name, base_limit, base_limit + extension_limit) &&
         field_matches(pattern, name, 0, base_limit);
}

bool fcb_extension_matches(const FcbName& pattern, const DosExtension& extension) {
  FcbName fields;
  fields.fill(' ');
  std::copy_n(extension.bytes.begin(), extension.length, fields.begin() + base_limit);
  return field_matches(pattern, fields, base_limit, base_limit + extension_limit);
}

DosName dos_name_of_fields(const FcbName& fields) {
  DosName name{};
  size_t at = 0;
  size_t base_end = base_limit;
  while (base_end > 0 && fields[base_end - 1] == ' ') --base_end;
  for (size_t i = 0; i < base_end; ++i) name[at++] = fields[i];
  size_t extension_end = base_limit + extension_limit;
  while (extension_end > base_limit && fields[extension_end - 1] == ' ') --extension_end;
  if (extension_end > base_limit) {
    name[at++] = '.';
    for (size_t i = base_limit; i < extension_end; ++i) name[at++] = fields[i];
  }
  return name;
}

std::string dos_name_from_fcb(const FcbName& fields) { return std::string(dos_name_text(dos_name_of_fields(fields))); }
