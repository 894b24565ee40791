#include "platform/codeset/catalogue_text.h"

#include <algorithm>
#include <cstring>

#include "platform/codeset/sjis.h"
#include "platform/dos/dos.h"

namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
constexpr std::string_view GETA = "\x81\xAC";

bool holds_beyond_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

// One line's characters, each on its own: one that has no Shift-JIS form
// costs that character only.
void append_line_as_sjis(std::string_view line, std::string* out) {
  std::string converted;
  while (!line.empty()) {
    char32_t ignored = 0;
    size_t length = decode_utf8(line, &ignored);
    if (length == 0) {
      out->append(GETA);
      line.remove_prefix(1);
      continue;
    }
    if (utf8_to_sjis(line.substr(0, length), &converted)) {
      out->append(converted);
    } else {
      out->append(GETA);
    }
    line.remove_prefix(length);
  }
}

// The whole text of a DOS file, NUL bytes included: each piece dos_read_line
// gives ends at the last NUL it wrote, the buffer being filled beforehand.
bool read_whole(const char* path, std::string* text) {
  DosFile* file = dos_open(path, "r");
  if (file == nullptr) return false;
  char piece[512];
  for (;;) {
    std::memset(piece, 1, sizeof piece);
    if (dos_read_line(piece, sizeof piece, file) == nullptr) break;
    const void* end = memrchr(piece, '\0', sizeof piece);
    text->append(piece, static_cast<size_t>(static_cast<const char*>(end) - piece));
  }
  dos_close(file);
  return true;
}

}  // namespace

bool catalogue_is_utf8(std::string_view text) {
  if (text.substr(0, BYTE_ORDER_MARK.size()) == BYTE_ORDER_MARK) return true;
  return holds_beyond_ascii(text) && utf8_is_valid(text);
}

std::string catalogue_utf8_to_sjis(std::string_view text) {
  if (text.substr(0, BYTE_ORDER_MARK.size()) == BYTE_ORDER_MARK) text.remove_prefix(BYTE_ORDER_MARK.size());
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const size_t feed = text.find('\n');
    const size_t length = feed == std::string_view::npos ? text.size() : feed;
    append_line_as_sjis(text.substr(0, length), &out);
    if (feed == std::string_view::npos) break;
    out.push_back('\n');
    text.remove_prefix(feed + 1);
  }
  return out;
}

struct CatalogueText {
  std::string bytes;
  size_t at = 0;
};

CatalogueText* catalogue_open(const char* path) {
  auto* text = new CatalogueText;
  if (!read_whole(path, &text->bytes)) {
    delete text;
    return nullptr;
  }
  if (catalogue_is_utf8(text->bytes)) text->bytes = catalogue_utf8_to_sjis(text->bytes);
  return text;
}

namespace {

// Length of the next line as fgets takes it with a buffer of size bytes;
// -1 at the end.
ptrdiff_t next_line_length(int size, const CatalogueText& text) {
  if (size <= 1 || text.at >= text.bytes.size()) return -1;
  const size_t left = text.bytes.size() - text.at;
  const size_t room = std::min(static_cast<size_t>(size) - 1, left);
  // Only the bytes a read can take are looked at: a long line costs its length once.
  const void* feed = std::memchr(text.bytes.data() + text.at, '\n', room);
  if (feed == nullptr) return static_cast<ptrdiff_t>(room);
  return static_cast<const char*>(feed) - (text.bytes.data() + text.at) + 1;
}

}  // namespace

char* catalogue_read_line(char* buf, int size, CatalogueText* text) {
  if (buf == nullptr || text == nullptr) return nullptr;
  const ptrdiff_t length = next_line_length(size, *text);
  if (length < 0) return nullptr;
  std::memcpy(buf, text->bytes.data() + text->at, static_cast<size_t>(length));
  buf[length] = '\0';
  text->at += static_cast<size_t>(length);
  return buf;
}

bool catalogue_skip_line(int size, CatalogueText* text) {
  if (text == nullptr) return false;
  const ptrdiff_t length = next_line_length(size, *text);
  if (length < 0) return false;
  text->at += static_cast<size_t>(length);
  return true;
}

void catalogue_close(CatalogueText* text) { delete text; }
