// Shift-JIS and UTF-8 both ways: any Shift-JIS gives well-formed UTF-8,
// and a text that converts is stable: converting it back and forth again
// changes nothing. A host text is UTF-8 or raw Shift-JIS that decodes whole.
// A catalogue fed in pieces is judged and converted as the whole text is.
#include <algorithm>
#include <string>

#include "fuzz_support.h"
#include "platform/codeset/catalogue_text.h"
#include "platform/codeset/sjis.h"

namespace {

// The rest of the bytes in pieces as long as the first byte says (1 to 256).
void check_catalogue_in_pieces(std::string_view bytes) {
  if (bytes.empty()) return;
  const size_t piece_size = static_cast<unsigned char>(bytes.front()) + 1;
  const std::string_view text = bytes.substr(1);
  const bool beyond_ascii = std::any_of(text.begin(), text.end(), [](char c) { return c & 0x80; });
  const bool utf8 = text.substr(0, 3) == "\xEF\xBB\xBF" || (beyond_ascii && utf8_is_valid(text));
  CatalogueKindScan scan;
  CatalogueUtf8Converter converter;
  std::string converted;
  bool scanning = true;
  for (size_t at = 0; at < text.size(); at += piece_size) {
    const std::string_view piece = text.substr(at, piece_size);
    if (scanning) scanning = scan.feed(piece);
    converter.convert(piece, &converted);
  }
  converter.finish(&converted);
  FUZZ_CHECK(scan.is_utf8() == utf8);
  FUZZ_CHECK(catalogue_is_utf8(text) == utf8);
  FUZZ_CHECK(converted == catalogue_utf8_to_sjis(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check_catalogue_in_pieces(bytes);

  // The bytes as Shift-JIS.
  std::string utf8 = sjis_to_utf8(bytes);
  FUZZ_CHECK(fuzz_valid_utf8(utf8));
  std::string sjis;
  if (utf8_to_sjis(utf8, &sjis)) {
    FUZZ_CHECK(sjis_to_utf8(sjis) == utf8);
  }
  if (size >= 2) {
    int width = sjis_double_width(data[0], data[1]);
    FUZZ_CHECK(width == 1 || width == 2);
  }

  // The bytes as UTF-8.
  std::string from_utf8;
  bool converted = utf8_to_sjis(bytes, &from_utf8);
  if (!fuzz_valid_utf8(bytes)) FUZZ_CHECK(!converted);
  if (converted) {
    std::string back = sjis_to_utf8(from_utf8);
    FUZZ_CHECK(fuzz_valid_utf8(back));
    std::string again;
    FUZZ_CHECK(utf8_to_sjis(back, &again));
    FUZZ_CHECK(again == from_utf8);
  }

  // The bytes as a host name: UTF-8 first; otherwise raw Shift-JIS is taken
  // as it is, and only when every character of it decodes.
  std::string host;
  FUZZ_CHECK(utf8_is_valid(bytes) == fuzz_valid_utf8(bytes));
  if (host_text_to_sjis(bytes, &host)) {
    if (fuzz_valid_utf8(bytes)) {
      FUZZ_CHECK(converted && host == from_utf8);
    } else {
      FUZZ_CHECK(host == bytes && sjis_is_well_formed(bytes));
      FUZZ_CHECK(utf8.find("\xEF\xBF\xBD") == std::string::npos);
    }
  } else {
    FUZZ_CHECK(!converted);
  }
  return 0;
}
