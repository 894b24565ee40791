/*
 * Answers code set questions through the C library's locales and iconv. Names are compared by a
 * reduced key, and locales are opened as objects of their own, so the program's locale stays as it
 * was. The iconv descriptor is the caller's.
 */
#include "platform/codeset/host_codeset.h"

#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cwchar>

std::string codeset_key(std::string_view codeset) {
  std::string key;
  for (const char c : codeset) {
    if (c != '-' && c != '_') key.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return key;
}

bool codeset_is_utf8(std::string_view codeset) { return codeset_key(codeset) == "utf8"; }

bool locale_codeset(const char* name, std::string* codeset) {
  locale_t locale = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return false;
  *codeset = nl_langinfo_l(CODESET, locale);
  // The name nl_langinfo_l returns belongs to the locale, so it is copied before this.
  freelocale(locale);
  return true;
}

int utf8_columns(char32_t cp) {
  static const locale_t utf8_locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (utf8_locale == static_cast<locale_t>(nullptr)) return cp < 0x7F ? 1 : -1;
  // wcwidth takes no locale argument, so this thread switches to the UTF-8 one for the call and
  // then back.
  const locale_t previous = uselocale(utf8_locale);
  const int width = wcwidth(static_cast<wchar_t>(cp));
  uselocale(previous);
  return width;
}

bool iconv_whole(iconv_t cd, std::string_view in, std::string* out) {
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  char buffer[32];
  // iconv's interface is not const-correct; it only reads the input.
  char* in_ptr = const_cast<char*>(in.data());
  size_t in_left = in.size();
  char* out_ptr = buffer;
  size_t out_left = sizeof buffer;
  // Clears any shift state that an earlier failed conversion left in cd.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<size_t>(-1) || in_left != 0) return false;
  // A stateful code set writes its return to the initial state here.
  if (iconv(cd, nullptr, nullptr, &out_ptr, &out_left) == static_cast<size_t>(-1)) return false;
  out->append(buffer, static_cast<size_t>(out_ptr - buffer));
  return true;
}
