// The DOS attribute byte of a host entry.
#pragma once

#include <cstdint>
#include <string>

// True when the directory lies on a vfat file system, whose entries carry
// real FAT attributes.
bool dos_on_vfat(const std::string& host_dir);

// Attribute byte of the entry at host_path (links already followed):
// directory 0x10 or file 0x20; the FAT attributes on vfat, else the
// "0x%x" text of user.DOSATTRIB when present; 0x01 for a file the user
// cannot write, 0x02 for a host name that begins with ".".
uint8_t dos_attributes_of(const std::string& host_path, const std::string& host_name, bool is_directory, bool on_vfat);
// The same for the entry host_name of the directory open as dir_fd (no
// link), looked up from there; host_path names it for the rare questions
// that need a path.
uint8_t dos_attributes_at(int dir_fd, const std::string& host_name, const std::string& host_path, bool is_directory,
                          bool on_vfat);
