// PLACEHOLDER: to be replaced by its owner.
#include "platform/dos.h"

// Answers the drive and file calls with fixed results and keeps no state. Drive A is current and
// at its root, directory changes and searches fail at once, no file opens, and both configure
// calls report success without reading their arguments.
int dos_get_current_drive() { return 0; }
int dos_select_drive(int) { return 1; }
int dos_get_current_directory(int, char* out) { out[0] = 0; return 0; }
int dos_change_directory(const char*) { return dos_error::path_not_found; }
int dos_find_first(const char*, uint8_t, DosFindRecord*) { return dos_error::no_more_files; }
int dos_find_next(DosFindRecord*) { return dos_error::no_more_files; }
DosFile* dos_open(const char*, const char*) { return nullptr; }
char* dos_read_line(char*, int, DosFile*) { return nullptr; }
int dos_write(DosFile*, const char*) { return -1; }
int dos_printf(DosFile*, const char*, ...) { return -1; }
int dos_close(DosFile*) { return -1; }
bool dos_configure(const std::vector<DriveMapping>&, const std::string&, std::string*) { return true; }
bool dos_configure_from_environment(std::string*) { return true; }
