// The title catalogue's text as the system reads it: Shift-JIS, whether the
// file was written by a PC-98 editor (Shift-JIS, CR LF) or by a Linux one
// (UTF-8, LF, a byte-order mark or not).
#pragma once

#include <string>
#include <string_view>

// True for a catalogue to be read as UTF-8: it begins with a byte-order
// mark, or it is valid UTF-8 and holds a character beyond ASCII.
bool catalogue_is_utf8(std::string_view text);
// A UTF-8 catalogue in Shift-JIS, line by line: the byte-order mark goes,
// and a character Shift-JIS cannot hold (or a byte that is no UTF-8)
// becomes the geta mark 〓.
std::string catalogue_utf8_to_sjis(std::string_view text);

// System side -----------------------------------------------------------------

// TITLE.DAT opened by its DOS path, read the way dos_read_line reads a text
// file: the same lines, each cut at size - 1 bytes, of the Shift-JIS text
// (a UTF-8 catalogue converted first, so that its limits are those of the
// same catalogue written in Shift-JIS).
struct CatalogueText;
// Null where dos_open would give null.
CatalogueText* catalogue_open(const char* path);
// fgets over the text: at most size - 1 bytes, the line feed kept; null at the end.
char* catalogue_read_line(char* buf, int size, CatalogueText* text);
// The same step without keeping the line.
bool catalogue_skip_line(int size, CatalogueText* text);
void catalogue_close(CatalogueText* text);
