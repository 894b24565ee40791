#include "platform/codeset/catalogue_text.h"

#include <algorithm>

#include "platform/codeset/sjis.h"

namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
constexpr std::string_view GETA = "\x81\xAC";

// False when a byte after the lead of a character not yet whole already
// shows it is no UTF-8, so that a scan stops there and not bytes later.
bool may_go_on(std::string_view cut_character) {
  return std::all_of(cut_character.begin() + 1, cut_character.end(),
                     [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; });
}

// One character of a line (or a byte that begins none) in Shift-JIS;
// returns how many bytes it took. One that has no Shift-JIS form costs
// that character only.
size_t append_character_as_sjis(std::string_view line, std::string* out) {
  if (is_ascii_byte(line.front())) {
    out->push_back(line.front());
    return 1;
  }
  char32_t ignored = 0;
  const size_t length = decode_utf8(line, &ignored);
  if (length == 0) {
    out->append(GETA);
    return 1;
  }
  std::string converted;
  out->append(utf8_to_sjis(line.substr(0, length), &converted) ? std::string_view(converted) : GETA);
  return length;
}

// Converts text from its front as far as it holds whole characters (all of
// it at the end of the text); returns how many bytes were used. A character
// never reaches past its line's feed, as in a text read line by line.
size_t convert_front(std::string_view text, bool at_end, std::string* out) {
  size_t used = 0;
  while (used < text.size()) {
    const std::string_view rest = text.substr(used);
    if (rest.front() == '\n') {
      out->push_back('\n');
      ++used;
      continue;
    }
    const size_t wanted = std::max<size_t>(utf8_lead_length(static_cast<unsigned char>(rest.front())), 1);
    const std::string_view character = rest.substr(0, wanted);
    const size_t feed = character.find('\n');
    if (character.size() < wanted && feed == std::string_view::npos && !at_end) break;
    used += append_character_as_sjis(character.substr(0, feed), out);
  }
  return used;
}

}  // namespace

bool catalogue_is_utf8(std::string_view text) {
  CatalogueKindScan scan;
  scan.feed(text);
  return scan.is_utf8();
}

std::string catalogue_utf8_to_sjis(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  CatalogueUtf8Converter converter;
  converter.convert(text, &out);
  converter.finish(&out);
  return out;
}

bool CatalogueKindScan::feed(std::string_view piece) {
  if (answer_ != Answer::open) return false;
  if (start_.size() < BYTE_ORDER_MARK.size()) {
    start_.append(piece.substr(0, BYTE_ORDER_MARK.size() - start_.size()));
    if (start_ == BYTE_ORDER_MARK) answer_ = Answer::utf8;
    if (answer_ != Answer::open) return false;
  }
  if (!pending_.empty()) {
    const size_t wanted = utf8_lead_length(static_cast<unsigned char>(pending_.front()));
    const size_t more = std::min(wanted - pending_.size(), piece.size());
    pending_.append(piece.substr(0, more));
    piece.remove_prefix(more);
    if (!may_go_on(pending_)) answer_ = Answer::not_utf8;
    if (answer_ != Answer::open) return false;
    if (pending_.size() < wanted) return true;
    char32_t ignored = 0;
    if (decode_utf8(pending_, &ignored) == 0) answer_ = Answer::not_utf8;
    if (answer_ != Answer::open) return false;
    pending_.clear();
  }
  for (;;) {
    piece.remove_prefix(std::find_if_not(piece.begin(), piece.end(), is_ascii_byte) - piece.begin());
    if (piece.empty()) return true;
    beyond_ascii_ = true;
    const size_t wanted = utf8_lead_length(static_cast<unsigned char>(piece.front()));
    if (wanted != 0 && piece.size() < wanted && may_go_on(piece)) {
      pending_.assign(piece);
      return true;
    }
    char32_t ignored = 0;
    if (wanted == 0 || decode_utf8(piece.substr(0, wanted), &ignored) == 0) {
      answer_ = Answer::not_utf8;
      return false;
    }
    piece.remove_prefix(wanted);
  }
}

bool CatalogueKindScan::is_utf8() const {
  if (answer_ != Answer::open) return answer_ == Answer::utf8;
  // A character still cut at the end never got its last bytes.
  return beyond_ascii_ && pending_.empty();
}

void CatalogueUtf8Converter::convert(std::string_view piece, std::string* out) {
  if (tail_.empty() && mark_checked_) {
    tail_.assign(piece.substr(convert_front(piece, false, out)));
    return;
  }
  tail_.append(piece);
  if (!mark_checked_) {
    const bool maybe_mark = tail_.size() < BYTE_ORDER_MARK.size() && BYTE_ORDER_MARK.substr(0, tail_.size()) == tail_;
    if (maybe_mark) return;
    if (std::string_view(tail_).substr(0, BYTE_ORDER_MARK.size()) == BYTE_ORDER_MARK)
      tail_.erase(0, BYTE_ORDER_MARK.size());
    mark_checked_ = true;
  }
  tail_.erase(0, convert_front(tail_, false, out));
}

void CatalogueUtf8Converter::finish(std::string* out) {
  convert_front(tail_, true, out);
  tail_.clear();
  mark_checked_ = false;
}
