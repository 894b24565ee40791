#include "platform/dos/dos_aliases.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>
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
// time, the last eight overlapping the eight before. Never 0, which marks
// an empty slot below.
uint64_t hash_text(std::string_view text, uint64_t seed) {
  const auto mix = [](uint64_t hash, uint64_t word) {
    hash = (hash ^ word) * 0xBF58476D1CE4E5B9u;
    return hash ^ (hash >> 31);
  };
  const auto word_at = [&](size_t at) {
    uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    return word;
  };
  uint64_t hash = seed ^ (text.size() * 0x9E3779B97F4A7C15u);
  if (text.size() >= 8) {
    for (size_t at = 0; at + 8 < text.size(); at += 8) hash = mix(hash, word_at(at));
    hash = mix(hash, word_at(text.size() - 8));
  } else {
    uint64_t word = 0;
    for (const char c : text) word = (word << 8) | static_cast<unsigned char>(c);
    hash = mix(hash, word);
  }
  return hash != 0 ? hash : 1;
}

// Open addressing over a power-of-two array, for keys that are only ever
// added: the used names and the counters of one directory. A node table
// would allocate for every alias made.
template <typename Key, typename Value>
class AddOnlyMap {
 public:
  explicit AddOnlyMap(size_t expected) { rehash(slots_for(expected)); }

  // The value of key, set to fresh when key had none. The reference holds
  // until the next call.
  Value& at_or_add(const Key& key, uint64_t hash, const Value& fresh) {
    if (2 * (count_ + 1) > slots_.size()) rehash(2 * slots_.size());
    size_t at = hash & (slots_.size() - 1);
    for (; slots_[at].hash != 0; at = (at + 1) & (slots_.size() - 1)) {
      if (slots_[at].hash == hash && slots_[at].key == key) return slots_[at].value;
    }
    slots_[at] = Slot{hash, key, fresh};
    ++count_;
    return slots_[at].value;
  }

  bool contains(const Key& key, uint64_t hash) const {
    for (size_t at = hash & (slots_.size() - 1); slots_[at].hash != 0; at = (at + 1) & (slots_.size() - 1)) {
      if (slots_[at].hash == hash && slots_[at].key == key) return true;
    }
    return false;
  }

 private:
  struct Slot {
    uint64_t hash = 0;  // 0: empty
    Key key{};
    Value value{};
  };

  // At most half the slots in use keeps the probes short.
  static size_t slots_for(size_t expected) {
    size_t slots = 16;
    while (slots < 2 * expected) slots *= 2;
    return slots;
  }

  void rehash(size_t slots) {
    const std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(slots));
    for (const Slot& slot : old) {
      if (slot.hash == 0) continue;
      size_t at = slot.hash & (slots_.size() - 1);
      while (slots_[at].hash != 0) at = (at + 1) & (slots_.size() - 1);
      slots_[at] = slot;
    }
  }

  std::vector<Slot> slots_;
  size_t count_ = 0;
};

// A counter is known by its cut base, extension and width of N.
struct CounterKey {
  std::string_view cut;
  std::string_view extension;
  size_t width = 0;
  bool operator==(const CounterKey&) const = default;
};

}  // namespace

// The aliases of one width of N (1-9, 10-99, ...) for one cut base and
// extension are the same strings for every wish that has them, and names
// only ever become taken. So one counter per (cut base, extension, width)
// keeps the first number not yet known to be taken, and each wish goes on
// from there instead of from 1: every number is tried once per counter.
std::vector<std::string> dos_number_aliases(const std::vector<AliasWish>& wishes,
                                            const std::vector<std::string>& taken) {
  // The used names are views of the taken names and of the aliases made,
  // which stay where they are: aliases never grows past its reserve.
  std::vector<std::string> aliases;
  aliases.reserve(wishes.size());
  AddOnlyMap<std::string_view, bool> used(taken.size() + wishes.size());
  for (const std::string& name : taken) used.at_or_add(name, hash_text(name, 0), true);
  std::vector<uint64_t> counters;  // the next number each counter tries
  AddOnlyMap<CounterKey, size_t> counter_of(0);
  // Every cut of a base is a cut of its longest one (width 1). The wishes
  // come in byte order of their host names, so in runs of the same longest
  // cut and extension, and a run shares its aliases and counters of every
  // width: they are worked out once a run.
  struct RunWidth {
    std::string alias;                        // BASE~, as many digits as the width, .EXT
    size_t digits_at = 0;                     // where the digits are written over the last
    size_t counter = std::string_view::npos;  // npos: not worked out yet
  };
  std::string_view run_cut;
  std::string_view run_extension;
  std::vector<RunWidth> run;  // by width - 1
  for (const AliasWish& wish : wishes) {
    const std::string_view longest_cut = cut_base(wish.base, alias_base_bytes);
    if (run.empty() || longest_cut != run_cut || wish.extension != run_extension) {
      run_cut = longest_cut;
      run_extension = wish.extension;
      for (RunWidth& known : run) known.counter = std::string_view::npos;
    }
    uint64_t first = 1;  // lowest number of this width
    for (size_t width = 1;; ++width, first *= 10) {
      const uint64_t last = first * 10 - 1;
      if (run.size() < width) run.resize(width);
      RunWidth& known = run[width - 1];
      if (known.counter == std::string_view::npos) {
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
        const CounterKey key{cut, wish.extension, width};
        known.counter = counter_of.at_or_add(key, hash_text(key.extension, hash_text(key.cut, width)), counters.size());
        if (known.counter == counters.size()) counters.push_back(first);
      }
      uint64_t& counter = counters[known.counter];
      if (counter > last) continue;  // every number of this width is taken
      std::string& alias = known.alias;
      char* const digits = alias.data() + known.digits_at;
      uint64_t number = counter;
      uint64_t alias_hash = 0;
      for (; number <= last; ++number) {
        std::to_chars(digits, digits + width, number);  // every number of this width has as many digits
        alias_hash = hash_text(alias, 0);
        if (!used.contains(alias, alias_hash)) break;
      }
      if (number > last) {
        counter = number;  // the next wish of this counter goes on to the next width at once
        continue;
      }
      counter = number + 1;
      aliases.push_back(alias);
      used.at_or_add(aliases.back(), alias_hash, true);
      break;
    }
  }
  return aliases;
}
