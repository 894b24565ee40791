// Host names of one directory to 8.3 names: each DOS name is valid, upper
// case and unique, and survives the FCB form; typed elements and templates
// in FCB form compare safely.
#include <fuzzer/FuzzedDataProvider.h>

#include <set>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/dos/dos_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  bool wildcards = input.ConsumeBool();
  std::string element = input.ConsumeRandomLengthString(24);
  std::string listing = input.ConsumeRemainingBytesAsString();

  // One directory: names end at "/" and hold no NUL; no "." or "..", no twins.
  std::vector<std::string> host_names;
  std::set<std::string> seen;
  size_t start = 0;
  while (start <= listing.size() && host_names.size() < 24) {
    size_t end = listing.find('/', start);
    if (end == std::string::npos) end = listing.size();
    std::string name = listing.substr(start, end - start);
    start = end + 1;
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos) continue;
    if (seen.insert(name).second) host_names.push_back(name);
  }

  std::vector<std::string> dos_names = dos_names_for(host_names);
  FUZZ_CHECK(dos_names.size() == host_names.size());
  std::set<std::string> unique;
  FcbName all{};
  FUZZ_CHECK(fcb_from_element("*.*", true, &all));
  for (const std::string& name : dos_names) {
    FUZZ_CHECK(is_valid_dos_name(name));
    FUZZ_CHECK(dos_upper(name) == name);
    FUZZ_CHECK(unique.insert(name).second);
    FcbName fields = fcb_from_dos_name(name);
    FUZZ_CHECK(dos_name_from_fcb(fields) == name);
    FcbName typed{};
    FUZZ_CHECK(fcb_from_element(name, false, &typed));
    FUZZ_CHECK(typed == fields);
    FUZZ_CHECK(fcb_matches(fields, fields));
    FUZZ_CHECK(fcb_matches(all, fields));
  }

  // A typed element or template against every name.
  FcbName pattern{};
  if (fcb_from_element(element, wildcards, &pattern)) {
    dos_name_from_fcb(pattern);
    for (const std::string& name : dos_names) fcb_matches(pattern, fcb_from_dos_name(name));
    if (!wildcards) FUZZ_CHECK(fcb_matches(pattern, pattern));
  }
  dos_upper(element);
  is_valid_dos_name(element);
  return 0;
}
