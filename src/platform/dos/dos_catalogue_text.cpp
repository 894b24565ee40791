#include "platform/dos/dos_catalogue_text.h"

#include <cstring>
#include <string>
#include <string_view>

#include "platform/codeset/catalogue_text.h"
#include "platform/dos/dos.h"

namespace {

// Bytes of the file taken at a time: a catalogue line is some forty, and
// each piece costs clearing its buffer once.
constexpr int PIECE_SIZE = 512;

// The next piece of the file's text, NUL bytes included, into piece; false
// at the end. What dos_read_line gives ends at the last NUL it wrote, the
// buffer being filled beforehand.
bool read_piece(DosFile* file, char (&buffer)[PIECE_SIZE], std::string_view* piece) {
  std::memset(buffer, 1, sizeof buffer);
  if (dos_read_line(buffer, sizeof buffer, file) == nullptr) return false;
  const void* end = memrchr(buffer, '\0', sizeof buffer);
  *piece = std::string_view(buffer, static_cast<size_t>(static_cast<const char*>(end) - buffer));
  return true;
}

// The first pass: whether the file is to be read as UTF-8. It stops where
// the answer is known (a byte-order mark, the first byte that is no UTF-8).
bool file_is_utf8(DosFile* file) {
  CatalogueKindScan scan;
  char buffer[PIECE_SIZE];
  std::string_view piece;
  while (read_piece(file, buffer, &piece)) {
    if (!scan.feed(piece)) break;
  }
  return scan.is_utf8();
}

}  // namespace

struct CatalogueText {
  DosFile* file = nullptr;  // opened again after the first pass, at the start
  bool utf8 = false;        // converted as read; otherwise lines as dos_read_line gives them
  CatalogueUtf8Converter converter;
  std::string sjis;  // the last piece converted, served from at on
  size_t at = 0;
  bool file_done = false;  // the file gave its last piece and the converter its tail
};

CatalogueText* catalogue_open(const char* path) {
  DosFile* first_pass = dos_open(path, "r");
  if (first_pass == nullptr) return nullptr;
  const bool utf8 = file_is_utf8(first_pass);
  dos_close(first_pass);
  // Opened again to read from the start; the file services have no seek.
  DosFile* file = dos_open(path, "r");
  if (file == nullptr) return nullptr;
  auto* text = new CatalogueText;
  text->file = file;
  text->utf8 = utf8;
  return text;
}

namespace {

// Converted text ready to serve; false when the file has none left.
bool has_sjis(CatalogueText* text) {
  char buffer[PIECE_SIZE];
  std::string_view piece;
  while (text->at == text->sjis.size()) {
    if (text->file_done) return false;
    text->sjis.clear();
    text->at = 0;
    if (read_piece(text->file, buffer, &piece)) {
      text->converter.convert(piece, &text->sjis);
    } else {
      text->converter.finish(&text->sjis);
      text->file_done = true;
    }
  }
  return true;
}

// The next line of a UTF-8 file as fgets takes it with a buffer of size
// bytes, into buf (or, with no buf, over it); its length, -1 at the end.
ptrdiff_t next_converted_line(char* buf, int size, CatalogueText* text) {
  if (size <= 1) return -1;
  const size_t limit = static_cast<size_t>(size) - 1;
  size_t used = 0;
  while (used < limit && has_sjis(text)) {
    const std::string_view ready = std::string_view(text->sjis).substr(text->at, limit - used);
    const size_t feed = ready.find('\n');
    const size_t taken = feed == std::string_view::npos ? ready.size() : feed + 1;
    if (buf != nullptr) std::memcpy(buf + used, ready.data(), taken);
    used += taken;
    text->at += taken;
    if (feed != std::string_view::npos) break;
  }
  return used == 0 ? -1 : static_cast<ptrdiff_t>(used);
}

}  // namespace

char* catalogue_read_line(char* buf, int size, CatalogueText* text) {
  if (buf == nullptr || text == nullptr) return nullptr;
  if (!text->utf8) return dos_read_line(buf, size, text->file);
  const ptrdiff_t length = next_converted_line(buf, size, text);
  if (length < 0) return nullptr;
  buf[length] = '\0';
  return buf;
}

bool catalogue_skip_line(int size, CatalogueText* text) {
  if (text == nullptr) return false;
  if (!text->utf8) return dos_skip_line(size, text->file);
  return next_converted_line(nullptr, size, text) >= 0;
}

void catalogue_close(CatalogueText* text) {
  if (text == nullptr) return;
  dos_close(text->file);
  delete text;
}
