// Listings of the directories a walk is about to enter, read ahead by
// worker threads while the walk goes on, and handed to the walk when it
// gets there. The walk still decides everything: a listing read ahead is
// only used after its directory's stamp has been checked again.
// Kept for the reads that wait (bench/: cold cache, varied 1M, all
// processors 15.4 s against 20.0 s without; network drive 3.5 s against
// 5.8 s); on warm trees it neither gains nor loses beyond the noise.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/dos_directory.h"
#include "platform/dos/dos_names.h"

// A directory a walk may enter, and the length of its DOS path (drive and
// first backslash not counted).
struct ReadAheadDir {
  std::string host_dir;
  size_t dos_length = 0;
};

struct ReadAheadListing {
  std::shared_ptr<const DosListing> listing;  // null: the directory could not be read
  DirectoryStamp stamp;
  bool settled = false;
  uint32_t round = 0;  // the round of searches it was read in
  // Its subdirectories that the walk may enter next, in the walk's order.
  std::vector<ReadAheadDir> next;
};

// Reads one directory on a worker thread; the attributes of the entries
// that match one of the templates are worked out too.
using ListingReader = ReadAheadListing (*)(const std::string& root, const ReadAheadDir& dir,
                                           const std::vector<FcbName>& templates);

// Queues dirs (of root) for the workers, in the order given and before
// everything queued earlier, as a depth-first walk enters them. Nothing is
// queued on a single processor.
void read_ahead(const std::string& root, const std::vector<ReadAheadDir>& dirs, const std::vector<FcbName>& templates,
                ListingReader reader);

// The listing read ahead for host_dir, waiting while a worker reads it;
// false when none is at hand (never queued, not yet started, or the read
// failed): the caller then reads the directory itself.
bool take_read_ahead(const std::string& root, const std::string& host_dir, ReadAheadListing* out);
