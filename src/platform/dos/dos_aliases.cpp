#include "platform/dos/dos_aliases.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>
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

// A hash of a short text (a DOS name is at most 12 bytes), eight bytes at a
// time, the last eight overlapping the eight before.
uint32_t hash_text(std::string_view text) {
  const auto mix = [](uint64_t hash, uint64_t word) {
    hash = (hash ^ word) * 0xBF58476D1CE4E5B9u;
    return hash ^ (hash >> 31);
  };
  const auto word_at = [&](size_t at) {
    uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    return word;
  };
  uint64_t hash = text.size() * 0x9E3779B97F4A7C15u;
  if (text.size() >= 8) {
    for (size_t at = 0; at + 8 < text.size(); at += 8) hash = mix(hash, word_at(at));
    hash = mix(hash, word_at(text.size() - 8));
  } else {
    uint64_t word = 0;
    for (const char c : text) word = (word << 8) | static_cast<unsigned char>(c);
    hash = mix(hash, word);
  }
  return static_cast<uint32_t>(hash);
}

// A set of texts kept elsewhere, only ever added to: the used names of one
// directory. Open addressing over a power-of-two array of 16-byte slots;
// a node table would allocate for every alias made.
class TextSet {
 public:
  explicit TextSet(size_t expected) : slots_(slots_for(expected)) {}

  bool contains(std::string_view text, uint32_t hash) const {
    for (size_t at = hash & (slots_.size() - 1); slots_[at].data != nullptr; at = (at + 1) & (slots_.size() - 1)) {
      if (slots_[at].hash == hash && slots_[at].text() == text) return true;
    }
    return false;
  }

  // A text not in the set yet, which stays where it is while the set lives.
  void add(std::string_view text, uint32_t hash) {
    if (2 * (count_ + 1) > slots_.size()) grow();
    place(Slot{text.data(), static_cast<uint32_t>(text.size()), hash});
    ++count_;
  }

 private:
  struct Slot {
    const char* data = nullptr;  // null: empty
    uint32_t size = 0;
    uint32_t hash = 0;
    std::string_view text() const { return std::string_view(data, size); }
  };

  // At most half the slots in use keeps the probes short.
  static size_t slots_for(size_t expected) {
    size_t slots = 16;
    while (slots < 2 * expected) slots *= 2;
    return slots;
  }

  void place(const Slot& slot) {
    size_t at = slot.hash & (slots_.size() - 1);
    while (slots_[at].data != nullptr) at = (at + 1) & (slots_.size() - 1);
    slots_[at] = slot;
  }

  void grow() {
    const std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(2 * slots_.size()));
    for (const Slot& slot : old) {
      if (slot.data != nullptr) place(slot);
    }
  }

  std::vector<Slot> slots_;
  size_t count_ = 0;
};

}  // namespace

// The aliases of one width of N (1-9, 10-99, ...) for one cut base and
// extension are the same strings for every wish that has them, and names
// only ever become taken. So one counter per (cut base, extension, width)
// keeps the first number not yet known to be taken, and each wish goes on
// from there instead of from 1: every number is tried once per counter.
std::vector<std::string> dos_number_aliases(const std::vector<AliasWish>& wishes,
                                            const std::vector<std::string>& taken) {
  // The used names are the taken names and the aliases made, which stay
  // where they are: aliases never grows past its reserve.
  std::vector<std::string> aliases;
  aliases.reserve(wishes.size());
  TextSet used(taken.size() + wishes.size());
  for (const std::string& name : taken) {
    const uint32_t hash = hash_text(name);
    if (!used.contains(name, hash)) used.add(name, hash);
  }
  // The next number to try of each cut base, extension and width.
  std::unordered_map<std::string, uint64_t> next_number;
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
        known.counter = &next_number.try_emplace(std::move(key), first).first->second;  // nodes stay put
      }
      uint64_t& counter = *known.counter;
      if (counter > last) continue;  // every number of this width is taken
      std::string& alias = known.alias;
      char* const digits = alias.data() + known.digits_at;
      uint64_t number = counter;
      uint32_t alias_hash = 0;
      for (; number <= last; ++number) {
        std::to_chars(digits, digits + width, number);  // every number of this width has as many digits
        alias_hash = hash_text(alias);
        if (!used.contains(alias, alias_hash)) break;
      }
      if (number > last) {
        counter = number;  // the next wish of this counter goes on to the next width at once
        continue;
      }
      counter = number + 1;
      aliases.push_back(alias);
      used.add(aliases.back(), alias_hash);
      break;
    }
  }
  return aliases;
}
