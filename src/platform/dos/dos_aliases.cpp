#include "platform/dos/dos_aliases.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/codeset/sjis.h"

namespace {

constexpr size_t base_limit = 8;

// The longest start of base of at most limit bytes that cuts no
// double-byte character.
std::string_view cut_base(std::string_view base, size_t limit) {
  size_t kept = 0;
  while (kept < base.size()) {
    const size_t length = (sjis_is_lead(static_cast<unsigned char>(base[kept])) && kept + 1 < base.size()) ? 2 : 1;
    if (kept + length > limit) break;
    kept += length;
  }
  return base.substr(0, kept);
}

std::string alias_of(std::string_view cut, uint64_t number, const std::string& extension) {
  std::string name(cut);
  name += '~';
  name += std::to_string(number);
  if (!extension.empty()) {
    name += '.';
    name += extension;
  }
  return name;
}

}  // namespace

// The aliases of one width of N (1-9, 10-99, ...) for one cut base and
// extension are the same strings for every wish that has them, and names
// only ever become taken. So one counter per (cut base, extension, width)
// keeps the first number not yet known to be taken, and each wish goes on
// from there instead of from 1: every number is tried once per counter.
std::vector<std::string> dos_number_aliases(const std::vector<AliasWish>& wishes,
                                            const std::vector<std::string>& taken) {
  std::unordered_set<std::string> used(taken.begin(), taken.end());
  used.reserve(taken.size() + wishes.size());
  std::unordered_map<std::string, uint64_t> next_number;
  std::vector<std::string> aliases;
  aliases.reserve(wishes.size());
  for (const AliasWish& wish : wishes) {
    uint64_t first = 1;  // lowest number of this width
    for (size_t width = 1;; ++width, first *= 10) {
      const uint64_t last = first * 10 - 1;
      const size_t tail = width + 1;  // "~" and the digits
      const std::string_view cut = cut_base(wish.base, base_limit - std::min(tail, base_limit));
      std::string key(cut);
      key += '\0';
      key += wish.extension;
      key += '\0';
      key += static_cast<char>(width);
      auto counter = next_number.try_emplace(std::move(key), first).first;
      uint64_t number = counter->second;
      std::string alias;
      for (; number <= last; ++number) {
        alias = alias_of(cut, number, wish.extension);
        if (used.count(alias) == 0) break;
      }
      if (number > last) {
        counter->second = number;  // every number of this width is taken
        continue;
      }
      counter->second = number + 1;
      used.insert(alias);
      aliases.push_back(std::move(alias));
      break;
    }
  }
  return aliases;
}
