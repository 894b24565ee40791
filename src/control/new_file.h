// The prompt for the name of a new file (edit mode, new-file entry).
#pragma once

// result: 128 bytes; list_dir + the completed name, or empty when cancelled.
void ask_new_file_name(char* result);
