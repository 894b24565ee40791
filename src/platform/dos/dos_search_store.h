// What the searches of one round (until the next wait for a key) found,
// kept per directory and template: a walk asks every directory the same
// twice (count, then collect), and the second asking is answered from
// here with one look at the directory's stamp, no read. Only what was
// found is kept, not the listings: memory follows the list, not the tree.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/dos_directory.h"
#include "platform/dos/dos_names.h"

// The answer stored this round for (host_dir, pattern, mask) into
// *records: each an attribute byte, then the name and its terminating
// zero, in the order they were given. False: none, or its directory
// changed since.
bool dos_stored_search(const std::string& root, const std::string& host_dir, const FcbName& pattern, uint8_t mask,
                       std::string* records);
// Whether anything was stored for host_dir this round.
bool dos_searches_stored(const std::string& root, const std::string& host_dir);
// Keeps the whole answer of a search of listing (settled listings only: a
// directory changed within a tick of its read may change unseen).
void dos_store_search(const std::string& root, const DosListing& listing, const FcbName& pattern, uint8_t mask,
                      const std::string& records);

// The subdirectory of host_dir with these fields as the walk's last
// listing of host_dir showed it this round, when that directory is still
// as it was: its DOS name and host path. False: ask the listing.
bool dos_stored_subdirectory(const std::string& root, const std::string& host_dir, const FcbName& fields,
                             std::string* dos_name, std::shared_ptr<const std::string>* host_path);
// Keeps the subdirectories of listing for dos_stored_subdirectory.
void dos_store_subdirectories(const std::string& root, const DosListing& listing);
