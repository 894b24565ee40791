// The DOS attribute byte of a host entry.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

// True when the directory host_dir, on device, lies on a vfat file system,
// whose entries carry real FAT attributes; asked once per device.
bool dos_on_vfat(dev_t device, const std::string& host_dir);

// Attribute byte of the entry at host_path (links already followed):
// directory 0x10 or file 0x20; the FAT attributes on vfat, else the
// "0x%x" text of user.DOSATTRIB when present; 0x01 for a file the user
// cannot write, 0x02 for a host name that begins with ".".
uint8_t dos_attributes_of(const std::string& host_path, const std::string& host_name, bool is_directory, bool on_vfat);
// The same for the entry host_name of the directory host_dir, open as
// dir_fd (no link), looked up from there; its path is joined only for the
// rare questions that need one.
uint8_t dos_attributes_at(int dir_fd, const std::string& host_dir, const std::string& host_name, bool is_directory,
                          bool on_vfat);
