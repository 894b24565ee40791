// PLACEHOLDER: to be replaced by its owner.
#include "platform/sjis.h"

int sjis_double_width(unsigned char, unsigned char) { return 2; }
std::string sjis_to_utf8(std::string_view s) { return std::string(s); }
bool utf8_to_sjis(std::string_view u, std::string* out) { *out = std::string(u); return true; }
const char* sjis_literal(const char* utf8) { return utf8; }
