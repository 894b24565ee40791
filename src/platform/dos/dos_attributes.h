// The DOS attribute byte of a host entry.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

// What a file system says about all of its entries, asked once per device.
struct DeviceFacts {
  // vfat: the entries carry real FAT attributes.
  bool vfat = false;
  // Mounted read-only: nothing on it can be written.
  bool read_only = false;
  // Whether a file may be written is for the kernel (or a server) to say,
  // as on network and user-space file systems (NFS root squash, FUSE); on
  // a local file system the superuser's answer follows the mode bits.
  bool kernel_decides_writes = true;
};

// The facts of the file system of the directory host_dir, on device; the
// same object for the whole process.
const DeviceFacts& dos_device_facts(dev_t device, const std::string& host_dir);

// Attribute byte of the entry at host_path (links already followed):
// directory 0x10 or file 0x20; the FAT attributes on vfat, else the
// "0x%x" text of user.DOSATTRIB when present; 0x01 for a file the user
// cannot write, 0x02 for a host name that begins with ".".
uint8_t dos_attributes_of(const std::string& host_path, const char* host_name, bool is_directory,
                          const DeviceFacts& facts);
// The same for the entry host_name of the directory host_dir, open as
// dir_fd (no link), looked up from there; its path is joined only for the
// questions that need one. One call for the stored bits and one for write
// access (none for a directory, and for the superuser on a local file
// system the mode bits alone).
uint8_t dos_attributes_at(int dir_fd, const std::string& host_dir, const char* host_name, bool is_directory,
                          const DeviceFacts& facts);
