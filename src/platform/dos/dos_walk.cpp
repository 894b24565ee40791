#include "platform/dos/dos_walk.h"

#include <sys/stat.h>

#include <set>
#include <utility>

#include "platform/dos/dos_directory.h"
#include "platform/dos/dos_search_store.h"

namespace {

using DirectoryId = std::pair<dev_t, ino_t>;

int g_open_searches = 0;
std::set<DirectoryId> g_entered;

bool id_of(const std::string& host_dir, DirectoryId* out) {
  DirectoryStamp stamp;
  if (!dos_directory_stamp(host_dir, &stamp)) return false;
  *out = {stamp.device, stamp.inode};
  return true;
}

}  // namespace

void dos_walk_search_opened(const std::string& host_dir) {
  if (g_open_searches++ > 0) return;
  g_entered.clear();
  DirectoryId start;
  if (id_of(host_dir, &start)) g_entered.insert(start);
}

void dos_walk_search_closed() {
  if (g_open_searches > 0 && --g_open_searches == 0) {
    g_entered.clear();
    dos_directories_changed();
  }
}

bool dos_walk_is_open() { return g_open_searches > 0; }

bool dos_walk_may_enter(const std::string& root, const std::string& host_dir) {
  if (g_open_searches == 0) return true;
  // A directory this round has not searched yet is searched next: read
  // now (or taken from the read-ahead), it is known by that read, with no
  // look of its own.
  if (!dos_searches_stored(root, host_dir)) dos_listing(root, host_dir);
  DirectoryId id;
  // A directory that cannot be told apart is not entered in a walk: it
  // could be one already walked.
  if (!id_of(host_dir, &id)) return false;
  return g_entered.insert(id).second;
}
