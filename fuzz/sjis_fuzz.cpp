// Shift-JIS and UTF-8 both ways: any Shift-JIS gives well-formed UTF-8,
// and a text that converts is stable: converting it back and forth again
// changes nothing.
#include <string>

#include "fuzz_support.h"
#include "platform/codeset/sjis.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);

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
  return 0;
}
