// One walk of a directory tree: while a directory search is open, each
// host directory (device, inode) is entered at most once, whatever link
// leads to it, so that links between siblings cannot make a walk go round.
#pragma once

#include <string>

// A directory search opens in host_dir (the first one begins the walk) or
// closes (the last one ends it).
void dos_walk_search_opened(const std::string& host_dir);
void dos_walk_search_closed();
// A change of directory one level down into host_dir (of the drive at
// root): false when this walk has entered that directory already;
// otherwise it is recorded. Outside a walk every directory may be entered.
bool dos_walk_may_enter(const std::string& root, const std::string& host_dir);
// Whether a walk is under way (a directory search open).
bool dos_walk_is_open();
