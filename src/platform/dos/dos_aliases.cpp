#include "platform/dos/dos_aliases.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/codeset/sjis.h"

namespace {

constexpr size_t base_limit = 8;
static_assert(alias_base_bytes == base_limit - 2, "BASE~1 leaves the base 6 of the 8 bytes");

// The longest start of base of at most limit bytes that cuts no
// double-byte character.
std::string_view cut_base(std::string_view base, size_t limit) {
  if (base.size() <= limit) return base;
  size_t kept = 0;
  while (kept < base.size()) {
    const size_t length = (sjis_is_lead(static_cast<unsigned char>(base[kept])) && kept + 1 < base.size()) ? 2 : 1;
    if (kept + length > limit) break;
    kept += length;
  }
  return base.substr(0, kept);
}

// A name of at most 16 bytes, NUL padded: the key of the tables below.
using Key = std::array<char, 16>;

Key key_of(std::string_view text) {
  Key key{};
  std::copy_n(text.begin(), std::min(text.size(), key.size()), key.begin());
  return key;
}

struct KeyHash {
  size_t operator()(const Key& key) const {
    uint64_t high = 0;
    uint64_t low = 0;
    std::memcpy(&high, key.data(), sizeof high);
    std::memcpy(&low, key.data() + sizeof high, sizeof low);
    uint64_t mixed = high * 0x9E3779B97F4A7C15ULL ^ low * 0xC2B2AE3D27D4EB4FULL;
    mixed ^= mixed >> 29;
    return static_cast<size_t>(mixed);
  }
};

}  // namespace

// The aliases of one width of N (1-9, 10-99, ...) for one cut base and
// extension are the same strings for every wish that has them, and names
// only ever become taken. So one counter per (cut base, extension, width)
// keeps the first number not yet known to be taken, and each wish goes on
// from there instead of from 1: every number is tried once per counter.
std::vector<std::string> dos_number_aliases(const std::vector<AliasWish>& wishes,
                                            const std::vector<std::string_view>& taken) {
  // The used names are the taken names and the aliases made, which stay
  // where they are: aliases never grows past its reserve.
  std::vector<std::string> aliases;
  aliases.reserve(wishes.size());
  std::unordered_set<Key, KeyHash> used;
  used.reserve(taken.size() + wishes.size());
  for (const std::string_view name : taken) used.insert(key_of(name));
  // The next number to try of each cut base, extension and width.
  std::unordered_map<Key, uint64_t, KeyHash> next_number;
  // Every cut of a base is a cut of its longest one (width 1). The wishes
  // come in byte order of their host names, so in runs of the same longest
  // cut and extension, and a run shares its aliases and counters of every
  // width: they are worked out once a run.
  struct RunWidth {
    std::string alias;            // BASE~, as many digits as the width, .EXT
    size_t digits_at = 0;         // where the digits are written over the last
    uint64_t* counter = nullptr;  // in next_number; null: not worked out yet
  };
  std::string_view run_cut;
  std::string_view run_extension;
  std::vector<RunWidth> run;  // by width - 1
  for (const AliasWish& wish : wishes) {
    const std::string_view longest_cut = cut_base(wish.base, alias_base_bytes);
    if (run.empty() || longest_cut != run_cut || wish.extension != run_extension) {
      run_cut = longest_cut;
      run_extension = wish.extension;
      for (RunWidth& known : run) known.counter = nullptr;
    }
    uint64_t first = 1;  // lowest number of this width
    for (size_t width = 1;; ++width, first *= 10) {
      const uint64_t last = first * 10 - 1;
      if (run.size() < width) run.resize(width);
      RunWidth& known = run[width - 1];
      if (known.counter == nullptr) {
        const size_t tail = width + 1;  // "~" and the digits
        const std::string_view cut = cut_base(longest_cut, base_limit - std::min(tail, base_limit));
        known.alias.assign(cut);
        known.alias += '~';
        known.digits_at = known.alias.size();
        known.alias.append(width, '0');
        if (!wish.extension.empty()) {
          known.alias += '.';
          known.alias += wish.extension;
        }
        std::string key(cut);
        key += '\0';
        key += wish.extension;
        key += '\0';
        key += static_cast<char>(width);
        known.counter = &next_number.try_emplace(key_of(key), first).first->second;  // nodes stay put
      }
      uint64_t& counter = *known.counter;
      if (counter > last) continue;  // every number of this width is taken
      std::string& alias = known.alias;
      char* const digits = alias.data() + known.digits_at;
      uint64_t number = counter;
      for (; number <= last; ++number) {
        std::to_chars(digits, digits + width, number);  // every number of this width has as many digits
        if (!used.contains(key_of(alias))) break;
      }
      if (number > last) {
        counter = number;  // the next wish of this counter goes on to the next width at once
        continue;
      }
      counter = number + 1;
      aliases.push_back(alias);
      used.insert(key_of(alias));
      break;
    }
  }
  return aliases;
}
