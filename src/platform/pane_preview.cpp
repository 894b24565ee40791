#include "platform/pane_preview.h"

#include <algorithm>

#include "platform/codeset/sjis.h"

namespace {

// Control bytes a text file may well hold: tab, line and page ends, escape,
// backspace, bell. A file with many others is taken as no text.
bool is_text_control(unsigned char byte) {
  return byte == '\t' || byte == '\n' || byte == '\r' || byte == '\f' || byte == '\v' || byte == 0x1B || byte == '\b' ||
         byte == '\a';
}

// The bytes without a character the part cut at its end.
std::string_view without_cut_utf8(std::string_view bytes) {
  for (size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;
    if (utf8_lead_length(byte) > back) return bytes.substr(0, bytes.size() - back);
    break;
  }
  return bytes;
}

// Invalid sequences in bytes taken as UTF-8.
size_t utf8_faults(std::string_view bytes) {
  size_t faults = 0;
  while (!bytes.empty()) {
    size_t length = 1;
    if (utf8_front(bytes, &length) != Utf8Front::whole) {
      ++faults;
      length = std::max<size_t>(length, 1);
    }
    bytes.remove_prefix(std::min(length, bytes.size()));
  }
  return faults;
}

// Shift-JIS text: ASCII (controls included), half-width katakana and whole
// double-byte characters; a lead byte at the very end of a part is cut,
// and *length then leaves it out (all of bytes otherwise).
bool is_sjis_text(std::string_view bytes, bool whole, size_t* length) {
  *length = bytes.size();
  for (size_t at = 0; at < bytes.size(); ++at) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte < 0x80 || (byte >= 0xA1 && byte <= 0xDF)) continue;
    if (!sjis_is_lead(byte)) return false;
    if (at + 1 == bytes.size()) {
      *length = at;
      return !whole;
    }
    if (!sjis_is_trail(static_cast<unsigned char>(bytes[at + 1]))) return false;
    ++at;
  }
  return true;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size() && lines.size() < PREVIEW_MAX_LINES) {
    size_t end = text.find('\n', start);
    const bool last = end == std::string::npos;
    if (last) end = text.size();
    size_t stop = end;
    if (stop > start && text[stop - 1] == '\r') --stop;
    lines.push_back(text.substr(start, stop - start));
    if (last) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace

FilePreview preview_file(std::string_view bytes, bool whole) {
  FilePreview preview;
  if (bytes.empty()) {
    preview.kind = whole ? PreviewKind::empty : PreviewKind::not_text;
    return preview;
  }
  size_t odd_controls = 0;
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0) {
      preview.kind = PreviewKind::not_text;
      return preview;
    }
    if ((byte < 0x20 || byte == 0x7F) && !is_text_control(byte)) ++odd_controls;
  }
  if (odd_controls * 16 > bytes.size()) {
    preview.kind = PreviewKind::not_text;
    return preview;
  }
  std::string_view body = bytes;
  if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
  const std::string_view checked = whole ? body : without_cut_utf8(body);
  std::string text;
  const bool utf8 = utf8_is_valid(checked);
  size_t sjis_length = 0;
  const bool sjis = !utf8 && is_sjis_text(body, whole, &sjis_length);
  if (is_ascii(checked)) {
    preview.codeset = "ASCII";
    text.assign(checked);
  } else if (utf8 || (!sjis && utf8_faults(checked) * 64 <= checked.size())) {
    // UTF-8, or UTF-8 with a stray byte or two, which show as bytes.
    preview.codeset = "UTF-8";
    text.assign(checked);
  } else if (sjis) {
    preview.codeset = "Shift-JIS";
    // A lead byte cut at the end of the part is left out.
    text = sjis_to_utf8(body.substr(0, sjis_length));
  } else {
    preview.kind = PreviewKind::not_text;
    return preview;
  }
  preview.kind = PreviewKind::text;
  preview.lines = split_lines(text);
  return preview;
}
