// Shift-JIS and UTF-8 both ways: any Shift-JIS gives well-formed UTF-8,
// and a text that converts is stable: converting it back and forth again
// changes nothing. A host text is UTF-8 or raw Shift-JIS that decodes whole.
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
