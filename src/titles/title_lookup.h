// The lookup of an entry's comment in the catalogue that start-up loaded
// into the state record (title_names, title_comments).
#pragma once

// The comment of the entry's file, or null.
const char* find_comment(const char* path);
// The part of the catalogue line's comment past the bytes the comment
// keeps (empty when it kept them all), for comment, a text find_comment gave.
const char* comment_rest(const char* comment);
