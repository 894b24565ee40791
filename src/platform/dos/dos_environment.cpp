// The environment of the DOS process, in Shift-JIS.
#include <cstdlib>
#include <deque>
#include <map>
#include <string>

#include "platform/codeset/sjis.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_host.h"

namespace {

struct ConvertedValue {
  std::string host;            // the value as the environment holds it
  const char* sjis = nullptr;  // its Shift-JIS form, null when it has none
};

// Converted texts live for the whole run: a caller may keep the pointer.
std::deque<std::string> g_texts;
std::map<std::string, ConvertedValue> g_values;

// The values the platform set in their DOS form, texts of g_texts.
std::map<std::string, const char*> g_overrides;

}  // namespace

void dos_override_environment(const char* name, const std::string& sjis) {
  g_texts.push_back(sjis);
  g_overrides[name] = g_texts.back().c_str();
}

// A value that Shift-JIS cannot hold is taken as unset.
const char* dos_getenv(const char* name) {
  const auto overridden = g_overrides.find(name);
  if (overridden != g_overrides.end()) return overridden->second;
  const char* host = std::getenv(name);
  if (host == nullptr) return nullptr;
  auto found = g_values.find(name);
  if (found != g_values.end() && found->second.host == host) return found->second.sjis;
  ConvertedValue value;
  value.host = host;
  std::string converted;
  if (utf8_to_sjis(host, &converted)) {
    g_texts.push_back(std::move(converted));
    value.sjis = g_texts.back().c_str();
  }
  g_values[name] = value;
  return value.sjis;
}
