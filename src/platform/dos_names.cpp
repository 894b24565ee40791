/*
 * Turns host names into DOS 8.3 names in Shift-JIS and converts those to and from the FCB form:
 * eight bytes of name and three of extension, padded with spaces. dos_names_for keeps the names
 * that are valid and unique once uppercased and gives the rest numbered aliases. fcb_from_element
 * makes a name or a wildcard pattern from one path element, and fcb_matches compares such a
 * pattern with a name. Limits count bytes, but text is walked by character, so the second byte of
 * a double-byte character is not mistaken for a letter or a separator.
 */
#include "platform/dos_names.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "platform/sjis.h"

namespace {

constexpr size_t base_limit = 8;
constexpr size_t extension_limit = 3;

// Bytes that may not stand inside a name or extension. Wildcards are
// refused too: a name holding them could never be opened by its name.
bool is_reserved_byte(unsigned char b) {
  // Space is refused because it pads the FCB fields. The first test also catches NUL, which strchr
  // would find at the end of its string.
  return b <= 0x20 || std::strchr(".\"/\\[]:|<>+=;,*?", b) != nullptr;
}

size_t char_length(std::string_view text, size_t at) {
  // A lead byte with nothing after it counts as one byte; callers that must refuse it test single
  // bytes with sjis_is_lead.
  return (sjis_is_lead(static_cast<unsigned char>(text[at])) && at + 1 < text.size()) ? 2 : 1;
}

// Position of the first (or last) single-byte dot, npos when none.
size_t find_dot(std::string_view text, bool last) {
  size_t found = std::string_view::npos;
  for (size_t at = 0; at < text.size(); at += char_length(text, at)) {
    if (text[at] == '.') {
      found = at;
      if (!last) break;
    }
  }
  return found;
}

bool is_valid_part(std::string_view part, size_t limit) {
  if (part.empty() || part.size() > limit) return false;
  for (size_t at = 0; at < part.size();) {
    const auto b = static_cast<unsigned char>(part[at]);
    if (sjis_is_lead(b)) {
      if (at + 1 >= part.size()) return false;
      at += 2;
    } else {
      if (is_reserved_byte(b)) return false;
      ++at;
    }
  }
  return true;
}

// Length of one UTF-8 sequence at `at`, or 0 when the bytes there are none.
size_t utf8_sequence(std::string_view text, size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

// The host name in Shift-JIS, characters that have no Shift-JIS form and
// bytes that are no UTF-8 left out.
std::string convertible_part(std::string_view host) {
  std::string whole;
  if (utf8_to_sjis(host, &whole)) return whole;
  std::string kept;
  for (size_t at = 0; at < host.size();) {
    const size_t length = utf8_sequence(host, at);
    if (length == 0) {
      ++at;
      continue;
    }
    // Fresh for each character and added only on success, so a failed conversion leaves nothing in
    // the result.
    std::string one;
    if (utf8_to_sjis(host.substr(at, length), &one)) kept += one;
    at += length;
  }
  return kept;
}

// The bytes of `source` that may stand in a name, in order, at most
// `limit` of them and no double-byte character cut.
std::string valid_bytes(std::string_view source, size_t limit) {
  std::string kept;
  for (size_t at = 0; at < source.size();) {
    const size_t length = char_length(source, at);
    const auto b = static_cast<unsigned char>(source[at]);
    if (length == 1 && (is_reserved_byte(b) || sjis_is_lead(b))) {
      ++at;
      continue;
    }
    // Ends at the first character that does not fit, even if a later one would: with 5 of 6 bytes
    // filled, a double-byte character stops the result at 5.
    if (kept.size() + length > limit) break;
    kept.append(source.substr(at, length));
    at += length;
  }
  return kept;
}

struct AliasParts {
  std::string base;       // every valid byte of the part before the last dot
  std::string extension;  // up to 3 valid bytes after it
};

// Splits at the last dot; earlier dots go with the other reserved bytes. So a.tar.gz gives ATAR
// and GZ, and .bashrc gives BASHRC with no extension. The base is empty when no byte of it can be
// used.
AliasParts alias_parts(std::string_view host) {
  // A leading dot marks a hidden name, not an extension.
  while (!host.empty() && host.front() == '.') host.remove_prefix(1);
  const std::string upper = dos_upper(convertible_part(host));
  const std::string_view rest = upper;
  const size_t dot = find_dot(rest, true);
  AliasParts parts;
  if (dot == std::string_view::npos) {
    parts.base = valid_bytes(rest, rest.size());
  } else {
    parts.base = valid_bytes(rest.substr(0, dot), dot);
    parts.extension = valid_bytes(rest.substr(dot + 1), extension_limit);
  }
  return parts;
}

// The tail takes its room from the base: LONGFILENAME becomes LONGFI~1, and with number 10
// LONGF~10. The inner min keeps the unsigned subtraction from wrapping.
std::string make_alias(const AliasParts& parts, int number) {
  const std::string tail = "~" + std::to_string(number);
  std::string name = valid_bytes(parts.base, base_limit - std::min(tail.size(), base_limit)) + tail;
  if (!parts.extension.empty()) name += "." + parts.extension;
  return name;
}

}  // namespace

std::string dos_upper(std::string_view sjis) {
  std::string out(sjis);
  for (size_t at = 0; at < out.size();) {
    const size_t length = char_length(out, at);
    // The second byte of a Shift-JIS character can have the value of a lowercase letter, so only
    // single bytes are changed.
    if (length == 1 && out[at] >= 'a' && out[at] <= 'z') out[at] = static_cast<char>(out[at] - 'a' + 'A');
    at += length;
  }
  return out;
}

// The split is at the first dot, so a second one falls into the extension and is refused there. A
// name ending in its only dot fails on the empty extension.
bool is_valid_dos_name(std::string_view sjis) {
  const size_t dot = find_dot(sjis, false);
  if (dot == std::string_view::npos) return is_valid_part(sjis, base_limit);
  return is_valid_part(sjis.substr(0, dot), base_limit) && is_valid_part(sjis.substr(dot + 1), extension_limit);
}

// Result i belongs to host_names[i], and no two results are equal. README and Readme both convert
// to README, so neither keeps it: they become README~1 and README~2.
std::vector<std::string> dos_names_for(const std::vector<std::string>& host_names) {
  std::vector<std::string> names(host_names.size());
  std::map<std::string, int> uses;  // converted valid name -> host names giving it
  std::vector<bool> valid(host_names.size(), false);
  for (size_t i = 0; i < host_names.size(); ++i) {
    std::string sjis;
    if (utf8_to_sjis(host_names[i], &sjis)) {
      sjis = dos_upper(sjis);
      if (is_valid_dos_name(sjis)) {
        valid[i] = true;
        names[i] = sjis;
        ++uses[sjis];
      }
    }
  }
  // Holds every name kept as it stands before the first alias is made, so a file really called
  // README~1 moves an alias on to README~2.
  std::set<std::string> taken;
  std::vector<size_t> need_alias;
  for (size_t i = 0; i < host_names.size(); ++i) {
    if (valid[i] && uses[names[i]] == 1) {
      taken.insert(names[i]);
    } else {
      need_alias.push_back(i);
    }
  }
  // Numbers follow the byte order of the host names, not the order in which the directory returned
  // them.
  std::sort(need_alias.begin(), need_alias.end(),
            [&](size_t a, size_t b) { return host_names[a] < host_names[b]; });
  for (size_t i : need_alias) {
    const AliasParts parts = alias_parts(host_names[i]);
    for (int number = 1;; ++number) {
      std::string alias = make_alias(parts, number);
      if (taken.insert(alias).second) {
        names[i] = std::move(alias);
        break;
      }
    }
  }
  return names;
}

FcbName fcb_from_dos_name(std::string_view dos_name) {
  FcbName fields;
  fields.fill(' ');
  // Splitting these at a dot would leave an empty name, so they are copied as they are.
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
  // Bytes past the limit are ignored, not refused: LONGFILENAME fills the name field as LONGFILE.
  // Positions not reached keep the spaces set by the caller.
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

// With wildcards, *.c becomes eight question marks, C and two spaces, and a*b becomes A and seven
// question marks. An empty name part or a second dot gives false; out has been overwritten by
// then.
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

// A question mark also matches the padding, so A with seven question marks finds both A and AB.
bool fcb_matches(const FcbName& pattern, const FcbName& name) {
  const auto field_matches = [&](size_t from, size_t to) {
    for (size_t at = from; at < to;) {
      const auto b = static_cast<unsigned char>(name[at]);
      // A double-byte character matches only as a whole: one question mark cannot stand for half
      // of it. The bound keeps the last byte of the name from pairing with the extension.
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
  };
  return field_matches(0, base_limit) && field_matches(base_limit, base_limit + extension_limit);
}

// Only trailing spaces count as padding. README, two spaces and TXT give README.TXT; a blank
// extension gives no dot.
std::string dos_name_from_fcb(const FcbName& fields) {
  const auto trimmed = [&](size_t from, size_t to) {
    while (to > from && fields[to - 1] == ' ') --to;
    return std::string(fields.begin() + static_cast<std::ptrdiff_t>(from), fields.begin() + static_cast<std::ptrdiff_t>(to));
  };
  const std::string extension = trimmed(base_limit, base_limit + extension_limit);
  return trimmed(0, base_limit) + (extension.empty() ? "" : "." + extension);
}
