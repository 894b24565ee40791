// Listings of the directories a walk is about to enter, read ahead by
// worker threads while the walk goes on, and handed to the walk when it
// gets there. The walk still decides everything: a listing read ahead is
// only used after its directory's stamp has been checked again.
// Kept for the reads that wait (bench/: cold cache, varied 1M, all
// processors 15.4 s against 20.0 s without; network drive 3.5 s against
// 5.8 s); on warm trees it neither gains nor loses beyond the noise.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/dos/dos_directory.h"
#include "platform/dos/dos_names.h"

struct ReadAheadListing {
  std::shared_ptr<const DosListing> listing;  // null: the directory could not be read
  DirectoryStamp stamp;
  bool settled = false;
};

// Reads one directory on a worker thread; the attributes of the entries
// that match one of the templates are worked out too.
using ListingReader = ReadAheadListing (*)(const std::string& root, const std::string& host_dir,
                                           const std::vector<FcbName>& templates);

// Queues host_dirs (of root) for the workers, in the order given and
// before everything queued earlier, as a depth-first walk enters them.
// Nothing is queued on a single processor.
void read_ahead(const std::string& root, const std::vector<std::string>& host_dirs,
                const std::vector<FcbName>& templates, ListingReader reader);

// The listing read ahead for host_dir, waiting while a worker reads it;
// false when none is at hand (never queued, not yet started, or the read
// failed): the caller then reads the directory itself.
bool take_read_ahead(const std::string& root, const std::string& host_dir, ReadAheadListing* out);
