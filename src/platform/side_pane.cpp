// The side pane and the window title of the highlighted entry: the entry
// the system names is looked up on the host, its file read by the pane's
// reader, and the view handed to the console, which draws it at its
// presents.
#include "platform/side_pane.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/codeset/formatted.h"
#include "platform/codeset/host_codeset.h"
#include "platform/codeset/sjis.h"
#include "platform/console/console_wiring.h"
#include "platform/console/pane_view.h"
#include "platform/dos/dos_host.h"
#include "platform/dos/dos_names.h"
#include "platform/pane_preview.h"
#include "platform/pane_reader.h"

namespace {

// How long a present waits for a read before it shows "reading…": a file
// on a local disk comes within it, so that a move draws the pane once.
constexpr std::chrono::milliseconds QUICK_READ{25};

enum class EntryKind { none, file, list };

// What the system named, and what the host says of it.
struct PaneEntry {
  EntryKind kind = EntryKind::none;
  std::string dos_path;  // the file, or the directory listed
  std::string comment;   // Shift-JIS
  int16_t host_error = 0;
  std::string host_path;
  int32_t files = 0;
  PaneSource source = PaneSource::start_directory;
  std::string drives;
  bool operator==(const PaneEntry&) const = default;
};

struct SidePane {
  PaneEntry entry;
  bool read_wanted = false;                      // the entry's file is still to be read
  uint64_t request = 0;                          // the read of the entry's file
  PaneReadStage shown = PaneReadStage::waiting;  // how far the view shows the read
  PaneView view;                                 // what the pane shows of the entry
  bool refresh_set = false;
};

SidePane& side_pane() {
  static SidePane& pane = *new SidePane;
  return pane;
}

// The last element of a host path, and what comes before it.
std::string_view host_name_of(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}
std::string_view host_directory_of(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

// The file-name part of a DOS path.
std::string_view dos_name_of(std::string_view path) {
  const size_t cut = path.find_last_of("\\:/");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// A host name as the grid reads it: UTF-8, or raw Shift-JIS decoded; any
// other bytes stay as they are and show as bytes.
std::string readable_host_name(std::string_view name) {
  if (utf8_is_valid(name)) return std::string(name);
  std::string sjis;
  if (host_text_to_sjis(name, &sjis)) return sjis_to_utf8(sjis);
  return std::string(name);
}

// An alias: the host name does not appear under itself.
bool is_alias(std::string_view dos_name, std::string_view host_name) {
  std::string sjis;
  if (!host_text_to_sjis(host_name, &sjis)) return true;
  return dos_upper(sjis) != dos_name;
}

std::string size_text(int64_t size) { return with_commas(size) + (size == 1 ? " byte" : " bytes"); }

std::string count_text(int32_t files) {
  if (files == 0) return "no files";
  return with_commas(files) + (files == 1 ? " file" : " files");
}

// The time as the user's locale writes a date and time (%c), in UTF-8.
std::string time_text(int64_t seconds) {
  static const locale_t user = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  const locale_t in = user != static_cast<locale_t>(nullptr) ? user : LC_GLOBAL_LOCALE;
  const auto when = static_cast<time_t>(seconds);
  struct tm parts = {};
  if (localtime_r(&when, &parts) == nullptr) return {};
  char text[128];
  const size_t length = strftime_l(text, sizeof text, "%c", &parts, in);
  std::string local(text, length);
  const char* codeset = nl_langinfo_l(CODESET, in);
  if (codeset_is_utf8(codeset) || is_ascii(local)) return local;
  iconv_t cd = iconv_open("UTF-8", codeset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return local;
  std::string utf8(local.size() * 4, '\0');
  char* from = local.data();
  size_t from_left = local.size();
  char* to = utf8.data();
  size_t to_left = utf8.size();
  const bool converted = iconv(cd, &from, &from_left, &to, &to_left) != static_cast<size_t>(-1);
  iconv_close(cd);
  if (!converted) return local;
  utf8.resize(utf8.size() - to_left);
  return utf8;
}

const char* file_type_text(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "no regular file";
}

std::string error_text(int error) {
  if (error == ETIMEDOUT) return "the drive does not answer";
  return std::strerror(error);
}

void add(PaneView* view, std::string text, PaneFit fit, PaneTone tone = PaneTone::plain) {
  view->lines.push_back(PaneLine{std::move(text), fit, tone});
}

// What the pane says in place of the file's lines, or null when the lines
// are to be shown (preview holds them).
const char* contents_note(const PaneReadAnswer& answer, const FilePreview& preview, std::string* why) {
  if (answer.stage != PaneReadStage::done) return "reading…";
  const int error = answer.stat_error != 0 ? answer.stat_error : answer.length == 0 ? answer.read_error : 0;
  if (error != 0) {
    *why = "cannot read: " + error_text(error);
    return why->c_str();
  }
  if (!S_ISREG(answer.mode)) {
    *why = std::string("not read: ") + file_type_text(answer.mode);
    return why->c_str();
  }
  switch (preview.kind) {
    case PreviewKind::empty:
      return "empty file";
    case PreviewKind::not_text:
      return "not a text file";
    case PreviewKind::text:
      break;
  }
  return nullptr;
}

// The file's host name, directory, facts and comment, then its lines as
// far as the read has got (none yet: answer null).
PaneView file_view(const PaneEntry& entry, const PaneReadAnswer* answer) {
  PaneView view;
  if (entry.host_error != 0) {
    add(&view, sjis_to_utf8(entry.dos_path), PaneFit::wrap, PaneTone::name);
    add(&view, "not found on the host", PaneFit::wrap, PaneTone::note);
    return view;
  }
  FilePreview preview;
  const bool read =
      answer != nullptr && answer->stage == PaneReadStage::done && answer->stat_error == 0 && S_ISREG(answer->mode);
  if (read) preview = preview_file(std::string_view(answer->bytes, answer->length), answer->whole);
  add(&view, readable_host_name(host_name_of(entry.host_path)), PaneFit::wrap, PaneTone::name);
  add(&view, readable_host_name(host_directory_of(entry.host_path)), PaneFit::cut_start);
  std::string facts;
  if (answer != nullptr && answer->stage != PaneReadStage::waiting && answer->stat_error == 0) {
    facts = size_text(answer->size) + "  " + time_text(answer->modified);
    if (preview.kind == PreviewKind::text) facts += std::string("  ") + preview.codeset;
  }
  add(&view, facts, PaneFit::cut_end);
  if (!entry.comment.empty()) add(&view, sjis_to_utf8(entry.comment), PaneFit::wrap);
  add(&view, "", PaneFit::cut_end);
  std::string why;
  const char* note = answer == nullptr ? "reading…" : contents_note(*answer, preview, &why);
  if (note != nullptr) {
    add(&view, note, PaneFit::wrap, PaneTone::note);
  } else {
    for (const std::string& line : preview.lines) add(&view, line, PaneFit::cut_end);
  }
  return view;
}

const char* source_text(PaneSource source) {
  static const char* const texts[] = {"the start directory (F1)", "a directory (F2)", "drives (F3)"};
  static_assert(std::size(texts) == static_cast<size_t>(PaneSource::drives) + 1);
  const auto at = static_cast<size_t>(source);
  return at < std::size(texts) ? texts[at] : texts[0];
}

PaneView list_view(const PaneEntry& entry) {
  PaneView view;
  const std::string dos_dir = sjis_to_utf8(entry.dos_path);
  add(&view, entry.host_error == 0 ? readable_host_name(entry.host_path) : dos_dir, PaneFit::wrap, PaneTone::name);
  add(&view, dos_dir, PaneFit::cut_start);
  add(&view, count_text(entry.files), PaneFit::cut_end);
  std::string source = std::string("listed from ") + source_text(entry.source);
  if (entry.source == PaneSource::drives && !entry.drives.empty()) source += ": " + entry.drives;
  add(&view, source, PaneFit::wrap);
  return view;
}

// At a present that draws the pane: the read is started when first wanted,
// and what it has brought is shown.
void refresh_pane() {
  SidePane& pane = side_pane();
  if (pane.entry.kind != EntryKind::file || pane.entry.host_error != 0) return;
  if (pane.read_wanted) {
    pane.read_wanted = false;
    pane_read_start(++pane.request, pane.entry.host_path);
    pane_read_wait(pane.request, QUICK_READ);
  }
  static PaneReadAnswer& answer = *new PaneReadAnswer;
  pane_read_answer(&answer);
  if (answer.request != pane.request || answer.stage == pane.shown) return;
  pane.shown = answer.stage;
  pane.view = file_view(pane.entry, &answer);
  console_set_pane(pane.view);
}

// The entry becomes the pane's; the same entry again (a redraw after a
// notice) keeps what was read of it.
void show(PaneEntry entry) {
  SidePane& pane = side_pane();
  if (!pane.refresh_set) {
    console_set_pane_refresh(refresh_pane);
    pane.refresh_set = true;
  }
  if (!(entry == pane.entry)) {
    pane.entry = std::move(entry);
    pane.read_wanted = pane.entry.kind == EntryKind::file && pane.entry.host_error == 0;
    pane.shown = PaneReadStage::waiting;
    pane.view = pane.entry.kind == EntryKind::file ? file_view(pane.entry, nullptr) : list_view(pane.entry);
  }
  console_set_pane(pane.view);
}

}  // namespace

void pane_show_entry(const char* dos_path, const char* comment) {
  // The host is asked only where the terminal shows what it says.
  if (!console_title_enabled() && !console_pane_enabled()) return;
  PaneEntry entry;
  entry.kind = EntryKind::file;
  entry.dos_path = dos_path != nullptr ? dos_path : "";
  entry.comment = comment != nullptr ? comment : "";
  entry.host_error = dos_host_path(entry.dos_path.c_str(), &entry.host_path);
  const std::string_view host_name = host_name_of(entry.host_path);
  const bool alias = entry.host_error == 0 && is_alias(dos_name_of(entry.dos_path), host_name);
  console_set_title(alias ? readable_host_name(host_name) : std::string());
  if (console_pane_enabled()) show(std::move(entry));
}

void pane_show_list(const char* dos_dir, int32_t files, PaneSource source, const char* drives) {
  console_set_title(std::string());
  if (!console_pane_enabled()) return;
  PaneEntry entry;
  entry.kind = EntryKind::list;
  entry.dos_path = dos_dir != nullptr ? dos_dir : "";
  // The host directory is where a new file named in it would go.
  std::string new_file;
  entry.host_error = dos_host_path((entry.dos_path + "X").c_str(), &new_file);
  entry.host_path = std::string(host_directory_of(new_file));
  entry.files = files;
  entry.source = source;
  entry.drives = drives != nullptr ? drives : "";
  show(std::move(entry));
}
