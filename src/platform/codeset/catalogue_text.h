// The title catalogue's text as the system reads it: Shift-JIS, whether the
// file was written by a PC-98 editor (Shift-JIS, CR LF) or by a Linux one
// (UTF-8, LF, a byte-order mark or not). The file itself is read in
// platform/dos (dos_catalogue_text.h); here the text is only judged and
// converted, piece by piece, so that a catalogue of any size costs a piece.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// True for a catalogue to be read as UTF-8: it begins with a byte-order
// mark, or it is valid UTF-8 and holds a character beyond ASCII.
bool catalogue_is_utf8(std::string_view text);
// A UTF-8 catalogue in Shift-JIS, line by line: the byte-order mark goes,
// and a character Shift-JIS cannot hold (or a byte that is no UTF-8)
// becomes the geta mark 〓.
std::string catalogue_utf8_to_sjis(std::string_view text);

// catalogue_is_utf8 over a text that comes in pieces: a character may be
// cut between two of them, and the answer is often known long before the
// end (a byte-order mark, the first byte that is no UTF-8).
class CatalogueKindScan {
 public:
  // Takes the next piece; false once the answer is known, when the rest
  // of the text can change nothing.
  bool feed(std::string_view piece);
  // The answer, once every piece has been fed (or feed said it is known).
  bool is_utf8() const;

 private:
  enum class Answer { open, utf8, not_utf8 };
  Answer answer_ = Answer::open;
  std::string start_;    // the first bytes, for the byte-order mark
  std::string pending_;  // a character cut by the end of the last piece
  bool beyond_ascii_ = false;
};

// catalogue_utf8_to_sjis over a text that comes in pieces: the same bytes
// come out, whatever the pieces. What a piece ends in the middle of (a
// character, the byte-order mark) waits for the next piece.
class CatalogueUtf8Converter {
 public:
  // Appends to out the Shift-JIS form of what this piece completes.
  void convert(std::string_view piece, std::string* out);
  // The end of the text: what was left waiting is converted too.
  void finish(std::string* out);

 private:
  std::string tail_;  // bytes not converted yet
  bool mark_checked_ = false;
};
