// TITLE.DAT opened by its DOS path, read the way dos_read_line reads a text
// file: the same lines, each cut at size - 1 bytes, of the Shift-JIS text
// (a UTF-8 catalogue converted as it is read, so that its limits are those
// of the same catalogue written in Shift-JIS). Memory stays at a few pieces
// of the file, whatever its size.
#pragma once

struct CatalogueText;
// Null where dos_open would give null.
CatalogueText* catalogue_open(const char* path);
// fgets over the text: at most size - 1 bytes, the line feed kept; null at the end.
char* catalogue_read_line(char* buf, int size, CatalogueText* text);
// The same step without keeping the line.
bool catalogue_skip_line(int size, CatalogueText* text);
void catalogue_close(CatalogueText* text);
