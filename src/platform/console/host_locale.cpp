/*
 * Finds the code set the terminal console should write in, and prepares at most one line of advice
 * for the user. host_locale asks for the code set of the environment's locale first, and when that
 * fails judges by the locale's name, then falls back to the C locale. A code set that was found is
 * tried out on a Japanese sample, and the advice is built from the same variables that decided the
 * locale.
 */
#include "platform/console/host_locale.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/codeset/host_codeset.h"
#include "platform/codeset/visible_text.h"

namespace {

// The name the C library takes the character type from.
std::string named_locale() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    // An empty value counts as unset, so LC_ALL="" lets LC_CTYPE decide.
    if (value != nullptr && value[0] != '\0') return value;
  }
  return "";
}

// "ja_JP.eucJP@mod": "eucJP"; empty without a code set.
std::string codeset_part(const std::string& name) {
  const size_t dot = name.find('.');
  if (dot == std::string::npos) return "";
  // In "ja_JP.eucJP@mod" the dot is at 5 and the @ at 11, which leaves 11 - 5 - 1 = 5 characters.
  // Without an @ the count is huge and substr stops at the end of the name.
  return name.substr(dot + 1, name.find('@', dot) - dot - 1);
}

// localedef's character map for a code set as locale names spell it.
std::string charmap_of(const std::string& codeset) {
  const std::string key = codeset_key(codeset);
  if (key == "eucjp") return "EUC-JP";
  if (key == "sjis" || key == "shiftjis") return "SHIFT_JIS";
  if (key == "iso88591") return "ISO-8859-1";
  if (key == "iso885915") return "ISO-8859-15";
  return codeset;
}

std::string missing_locale_note(const std::string& name) {
  // The name is outside text, shown in the C locale the program fell back
  // to: what is no printable ASCII shows escaped.
  const std::string shown = visible_text_in(name, "ANSI_X3.4-1968");
  const std::string codeset = codeset_part(shown);
  std::string note =
      "pikosel: the locale \"" + shown + "\" is not installed, so characters outside ASCII were shown as \"?\"; ";
  // Without a code set in the name there is nothing to give localedef after -f.
  if (codeset.empty()) return note + "add it to /etc/locale.gen and run locale-gen";
  const std::string language = shown.substr(0, shown.find('.'));
  return note + "generate it with: localedef -i " + language + " -f " + charmap_of(codeset) + " " + shown;
}

// The variable that decided the locale, for the user to set again.
const char* deciding_variable() {
  // Keep the order and the empty test the same as in named_locale: the advice must name the
  // variable that won, since setting a weaker one would change nothing.
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0') return variable;
  }
  return "LANG";
}

bool is_installed(const char* name) {
  // Builds a locale object apart from the program's own locale, which stays as it is; the object
  // has to be freed.
  locale_t locale = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return false;
  freelocale(locale);
  return true;
}

// Kana, kanji and a full-width letter: what the screen cannot do without.
bool shows_japanese(const std::string& codeset) {
  if (codeset_is_utf8(codeset)) return true;
  iconv_t cd = iconv_open(codeset.c_str(), "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  char sample[] = "かなカナ漢字Ａ";
  char converted[64];
  char* in = sample;
  // The terminating NUL is left out of the conversion.
  size_t in_left = sizeof sample - 1;
  char* out = converted;
  size_t out_left = sizeof converted;
  // iconv fails on a character the code set lacks. The outcome is kept first so that the
  // descriptor is closed either way.
  const bool ok = iconv(cd, &in, &in_left, &out, &out_left) != static_cast<size_t>(-1) && in_left == 0;
  iconv_close(cd);
  return ok;
}

std::string no_japanese_note(const std::string& codeset) {
  const std::string named = named_locale();
  const std::string name = visible_text_in(named.empty() ? "C" : named, "ANSI_X3.4-1968");
  std::string note = "pikosel: the locale \"" + name + "\" (code set " + visible_text_in(codeset, "ANSI_X3.4-1968") +
                     ") cannot show Japanese, so characters outside ASCII were shown as \"?\"; run it with ";
  const char* variable = deciding_variable();
  for (const char* suggested : {"ja_JP.UTF-8", "C.UTF-8"}) {
    if (is_installed(suggested)) return note + variable + "=" + suggested;
  }
  return note + variable + "=ja_JP.UTF-8 (generate it with: localedef -i ja_JP -f UTF-8 ja_JP.UTF-8)";
}

}  // namespace

HostLocale host_locale() {
  HostLocale result;
  // "ja_JP.UTF-8" gives "ja"; an empty name gives an empty string, which matches none.
  const std::string language = named_locale().substr(0, 2);
  result.east_asian = language == "ja" || language == "zh" || language == "ko";
  if (!locale_codeset("", &result.codeset)) {
    const std::string name = named_locale();
    if (codeset_is_utf8(codeset_part(name))) {
      result.codeset = "UTF-8";
      return result;
    }
    result.note = missing_locale_note(name);
    if (!locale_codeset("C", &result.codeset)) {
      result.codeset = "ANSI_X3.4-1968";
      return result;
    }
  }
  // A note on a missing locale stays: the C locale it fell back to would otherwise replace it with
  // the one about Japanese.
  if (result.note.empty() && !shows_japanese(result.codeset)) result.note = no_japanese_note(result.codeset);
  return result;
}
