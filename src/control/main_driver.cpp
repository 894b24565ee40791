// The selector's run: start-up in its fixed order, the key loop over the
// thirteen keys and the typed jumps to a name, and the shut-down that hands
// over and puts everything back.
#include "control/main_driver.h"

#include <cerrno>
#include <cstring>
#include <iterator>

#include "common/change_to_path.h"
#include "common/drive_list.h"
#include "common/fatal_stop.h"
#include "common/layout.h"
#include "common/state.h"
#include "common/text.h"
#include "console/info_lines.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "control/hand_over.h"
#include "control/mouse_keys.h"
#include "control/new_file.h"
#include "filelist/entry_list.h"
#include "filelist/grid.h"
#include "filelist/jump.h"
#include "platform/closing_notes.h"
#include "platform/codeset/sjis.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/exit.h"
#include "platform/keyboard/keyboard.h"
#include "platform/pick.h"
#include "platform/side_pane.h"
#include "sources/chosen_dir.h"
#include "sources/current_dir.h"
#include "sources/drive_search.h"
#include "titles/catalogue.h"
#include "titles/title_lookup.h"

namespace {

enum class KeyAction {
  leave,
  pick,
  next_page,
  previous_page,
  up,
  left,
  right,
  down,
  current_directory,
  specified_directory,
  specified_drives,
  point,  // a click on another cell of an entry
  jump,   // typed characters that reach another entry's name
};

struct KeyBinding {
  uint8_t scan_code;
  KeyAction action;
};

// The thirteen keys of the loop; any other key is dropped unless it types a
// character that jumps to a name.
constexpr KeyBinding KEY_BINDINGS[] = {
    {scan::esc, KeyAction::leave},
    {scan::enter, KeyAction::pick},
    {scan::roll_up, KeyAction::next_page},
    {scan::roll_down, KeyAction::previous_page},
    {scan::up, KeyAction::up},
    {scan::left, KeyAction::left},
    {scan::right, KeyAction::right},
    {scan::down, KeyAction::down},
    {scan::f1, KeyAction::current_directory},
    {scan::f2, KeyAction::specified_directory},
    {scan::f3, KeyAction::specified_drives},
    {scan::f4, KeyAction::next_page},
    {scan::f5, KeyAction::previous_page},
};
static_assert(std::size(KEY_BINDINGS) == 13);

const KeyBinding* find_binding(uint8_t scan_code) {
  for (const KeyBinding& binding : KEY_BINDINGS) {
    if (binding.scan_code == scan_code) return &binding;
  }
  return nullptr;
}

// A character typed on the list that no key of the loop claims: true when
// it is one a jump takes, with vars->jump_index set where it leads. The
// characters typed with it in one read (a paste) go on from there, each as
// it would typed on its own: a jump character adds to the jump text, any
// other starts it afresh.
bool typed_jump(uint8_t code, DriverVars* vars) {
  TypedChar typed;
  if (find_binding(code) != nullptr || !kbd_typed_char(&typed) || is_jump_character(typed.sjis) == 0) return false;
  vars->jump_index = NO_JUMP;
  int16_t reached = vars->current_index;
  do {
    if (is_jump_character(typed.sjis) == 0) {
      forget_jump(&vars->jump);
      continue;
    }
    const int16_t target = jump_target(&vars->jump, typed.sjis, typed.time_ms, g_state.entry_names, vars->last_index,
                                       reached, g_state.entry_paths);
    if (target == NO_JUMP) {
      beep();
      continue;
    }
    reached = target;
    vars->jump_index = target;
  } while (kbd_next_typed_char(&typed));
  return true;
}

// A mouse event stands for one of the keys, or points at a cell; any key
// but a jump character starts the jump text afresh.
KeyAction wait_for_key(DriverVars* vars) {
  for (;;) {
    uint8_t code = read_scan_code();
    if (typed_jump(code, vars)) {
      if (vars->jump_index != NO_JUMP && vars->jump_index != vars->current_index) return KeyAction::jump;
      continue;
    }
    forget_jump(&vars->jump);
    if (code == scan::mouse) {
      int16_t meaning = mouse_meaning(vars->current_index, vars->page_last_slot, &code, &vars->pointed_slot);
      if (meaning == MOUSE_CELL) return KeyAction::point;
      if (meaning == MOUSE_NOTHING) continue;
    }
    const KeyBinding* binding = find_binding(code);
    if (binding != nullptr) return binding->action;
  }
}

// Slot 0 holds no text before the first list; it reads as the empty text.
const char* entry_path(int16_t index) {
  const char* path = g_state.entry_paths[index];
  return path != nullptr ? path : "";
}

bool hand_over_file_exists(const char* path) {
  DosFile* file = dos_open(path, "r");
  if (file == nullptr) return false;
  dos_close(file);
  return true;
}

void load_catalogue(const char* catalogue_path) {
  // An empty path, which build_catalogue_path leaves when the value is too long, skips the count.
  // A negative title_last means that no titles are loaded, yet the arrays are still allocated.
  g_state.title_last = catalogue_path[0] != '\0' ? count_title_lines(catalogue_path) : -1;
  if (g_state.title_last >= 0) {
    allocate_title_arrays(g_state.title_last);
    load_titles(catalogue_path);
  } else {
    allocate_title_arrays(0);
  }
}

void build_first_list(DriverVars* vars) {
  // A directory argument outranks the saved text of the hand-over file. The drives source below
  // reads picked_path directly, since an argument leads only to the start directory or a specified
  // one.
  const char* saved = vars->has_directory_argument ? vars->directory_argument : vars->picked_path;
  switch (g_state.source_mode) {
    case SOURCE_START_DIRECTORY:
      vars->current_index =
          list_current_directory(LIST_AT_START_UP, &vars->current_index, &vars->page_last_slot, &vars->last_index);
      break;
    case SOURCE_SPECIFIED_DIRECTORY:
      vars->current_index = list_directory(saved, &vars->current_index, &vars->page_last_slot, &vars->last_index,
                                           entry_path(vars->current_index));
      break;
    default:
      vars->current_index = list_drives(vars->picked_path, &vars->current_index, &vars->page_last_slot,
                                        &vars->last_index, entry_path(vars->current_index));
      break;
  }
}

// The side pane's source of each source mode, indexed by source_mode.
PaneSource pane_source(int16_t mode) {
  static const PaneSource sources[] = {PaneSource::start_directory, PaneSource::chosen_directory, PaneSource::drives};
  static_assert(std::size(sources) == SOURCE_MODE_COUNT);
  return mode >= 0 && mode < SOURCE_MODE_COUNT ? sources[mode] : PaneSource::start_directory;
}

// The platform is told the entry the information lines show: a file with
// its comment whole, or, for the new-file entry and an empty list, the
// directory listed and its count of files.
void tell_side_pane(const DriverVars& vars, const char* path, const char* comment) {
  if (vars.last_index < 0) return;
  const bool blank = std::strcmp(path, BLANK_ENTRY_TEXT) == 0;
  if (!is_new_file_entry(vars.current_index) && !blank) {
    char whole[LINE_SIZE] = "";
    if (comment != nullptr) {
      copy_text(whole, comment);
      append_text(whole, comment_rest(comment));
    }
    pane_show_entry(path, comment != nullptr ? whole : nullptr);
    return;
  }
  int32_t files = blank ? 0 : vars.last_index + 1;
  if (!blank && list_has_new_file_entry()) --files;
  char drives[DRIVE_LETTERS_SIZE];
  drive_list_letters(drives, sizeof drives, " ");
  pane_show_list(g_state.list_dir, files, pane_source(g_state.source_mode), drives);
}

void highlight_current_entry(const DriverVars& vars) {
  set_reverse(COLOR_WHITE);
  draw_cell(g_state.cursor_col, g_state.cursor_row, entry_path(vars.current_index));
  reset_attributes();
  const char* path = entry_path(vars.current_index);
  const char* comment = find_comment(path);
  draw_entry_info(vars.current_index, path, comment);
  tell_side_pane(vars, path, comment);
}

// The operations of the keys other than RETURN and ESC.
void carry_out(KeyAction action, DriverVars* vars) {
  int16_t& current = vars->current_index;
  switch (action) {
    case KeyAction::next_page:
      current = next_page(&vars->page_last_slot, vars->last_index, current);
      break;
    case KeyAction::previous_page:
      current = previous_page(&vars->page_last_slot, vars->last_index, current);
      break;
    case KeyAction::up:
      current = cursor_up(vars->page_last_slot, vars->last_index, current);
      break;
    case KeyAction::left:
      current = cursor_left(&vars->page_last_slot, vars->last_index, current);
      break;
    case KeyAction::right:
      current = cursor_right(&vars->page_last_slot, vars->last_index, current);
      break;
    case KeyAction::down:
      current = cursor_down(vars->page_last_slot, vars->last_index, current);
      break;
    case KeyAction::current_directory:
      current = list_current_directory(LIST_ON_KEY, &current, &vars->page_last_slot, &vars->last_index);
      break;
    case KeyAction::specified_directory:
      current = list_directory(nullptr, &current, &vars->page_last_slot, &vars->last_index, entry_path(current));
      break;
    case KeyAction::specified_drives:
      current = list_drives(nullptr, &current, &vars->page_last_slot, &vars->last_index, entry_path(current));
      break;
    case KeyAction::point:
      current = cursor_to_slot(vars->pointed_slot, current);
      break;
    case KeyAction::jump:
      current = cursor_to_entry(&vars->page_last_slot, vars->last_index, current, vars->jump_index);
      break;
    case KeyAction::leave:
    case KeyAction::pick:
      break;
  }
}

[[noreturn]] void shut_down() {
  change_to_path(g_state.start_dir);
  flush_keyboard();
  show_cursor();
  reset_attributes();
  restore_function_keys();
  show_function_line();
  move_cursor(0, PROMPT_ROW);
  dos_exit(0);
}

}  // namespace

int16_t build_catalogue_path(const char* pikotlib, char* out) {
  const char* value = pikotlib != nullptr ? pikotlib : "";
  size_t len = std::strlen(value);
  bool needs_separator = len > 0 && !ends_with_char(value, '\\') && !ends_with_char(value, '/');
  // The full length is checked before copying, so the path is built whole or not at all. C:\LOGO
  // needs 7 + 1 + 9 = 17 characters and gives C:\LOGO\TITLE.DAT; an unset or empty value gives the
  // bare file name, relative to the current directory.
  if (len + (needs_separator ? 1 : 0) + std::strlen("TITLE.DAT") > PATH_SIZE - 1) {
    out[0] = '\0';
    return -1;
  }
  copy_text(out, PATH_SIZE, value);
  if (needs_separator) append_text(out, PATH_SIZE, "\\");
  append_text(out, PATH_SIZE, "TITLE.DAT");
  return 0;
}

namespace {

bool is_edit_switch(const char* text) {
  return std::strlen(text) == 2 && (text[0] == '/' || text[0] == '-') && (text[1] == 'E' || text[1] == 'e');
}

// The arguments that the two rules (the switch only as the last argument,
// one directory) leave unused are told after the run, each with its rule.
void note_unused_arguments(int argc, char** argv) {
  const int last_before_switch = g_state.edit_mode == EDIT_MODE ? argc - 2 : argc - 1;
  if (last_before_switch == 1) return;
  for (int i = 1; i <= last_before_switch; ++i) {
    note_ignored_argument(
        argv[i], is_edit_switch(argv[i]) ? IgnoredArgument::switch_not_last : IgnoredArgument::extra_directory);
  }
}

}  // namespace

void take_edit_switch(int argc, char** argv, DriverVars* vars) {
  copy_text(vars->verb, "load");
  g_state.edit_mode = LOAD_MODE;
  if (argc < 2) return;
  if (!is_edit_switch(argv[argc - 1])) return;
  copy_text(vars->verb, "edit");
  g_state.edit_mode = EDIT_MODE;
}

// A directory argument without a drive is taken as a user means it: a rooted
// one on the start drive, a relative one from the start directory. A text
// that would not fit is left alone and is refused as a path that cannot be
// made current.
void complete_from_start_directory(char* text) {
  bool has_drive = ((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z')) && text[1] == ':';
  if (has_drive || text[0] == '\0') return;
  // With the start directory A:\logo\, the text \work becomes A:\work and the text work becomes
  // A:\logo\work.
  const char* prefix = text[0] == '\\' ? g_state.start_drive : g_state.start_dir;
  if (std::strlen(prefix) + std::strlen(text) > LINE_SIZE - 1) return;
  char completed[LINE_SIZE];
  copy_text(completed, prefix);
  append_text(completed, text);
  copy_text(text, LINE_SIZE, completed);
}

void take_directory_argument(int argc, char** argv, DriverVars* vars) {
  vars->has_directory_argument = false;
  int arguments = argc - 1;
  // edit_mode must already be set, because the switch counts as an argument: DIR /E makes two in
  // edit mode, DIR alone makes one in load mode. With another count the source read from the
  // hand-over file stays.
  if (arguments != (g_state.edit_mode == EDIT_MODE ? 2 : 1)) return;

  char* text = vars->directory_argument;
  copy_text(text, LINE_SIZE, argv[1]);
  slashes_to_backslashes(text);
  lower_ascii_letters(text);

  if (std::strcmp(text, ".") == 0) {
    g_state.source_mode = SOURCE_START_DIRECTORY;
    return;
  }
  complete_from_start_directory(text);
  size_t len = std::strlen(text);
  // ask_new_file_name joins list_dir and a name directly, so the closing backslash has to be
  // there.
  if (len == 0 || !ends_with_char(text, '\\')) append_text(text, LINE_SIZE, "\\");
  g_state.source_mode = SOURCE_SPECIFIED_DIRECTORY;
  copy_text(g_state.list_dir, text);
  g_state.list_dir[0] = ascii_upper(g_state.list_dir[0]);
  vars->has_directory_argument = true;
}

void start_up(int argc, char** argv, DriverVars* vars) {
  reset_global_state();
  *vars = DriverVars{};

  save_and_clear_function_keys();
  hide_function_line();
  hide_cursor();
  set_color(COLOR_WHITE);
  clear_screen();
  g_state.drive_list[0] = DRIVE_END;
  capture_start_directory();

  build_catalogue_path(dos_getenv("PIKOTLIB"), vars->catalogue_path);
  copy_text(vars->hand_over_path, g_state.start_dir);
  append_text(vars->hand_over_path, "TEMP.$$$");

  take_edit_switch(argc, argv, vars);
  g_state.source_mode = SOURCE_START_DIRECTORY;
  read_hand_over_file(vars->hand_over_path, vars->picked_path);
  take_directory_argument(argc, argv, vars);
  note_unused_arguments(argc, argv);

  load_catalogue(vars->catalogue_path);
  allocate_entry_arrays(0);
  g_state.entry_paths[0] = nullptr;
  g_state.entry_names[0] = nullptr;

  vars->current_index = 0;
  vars->page_last_slot = -1;
  vars->last_index = -1;
  build_first_list(vars);
}

// Each round draws the highlight, waits for one action and carries it out, then looks whether that
// action ends the run. RETURN without a list, where last_index is -1, ends nothing.
RunEnd run_key_loop(DriverVars* vars) {
  for (;;) {
    highlight_current_entry(*vars);
    KeyAction action = wait_for_key(vars);
    carry_out(action, vars);

    if (action == KeyAction::leave) {
      // Without an existing hand-over file to renew, ESC leaves at once, list or no list.
      if (!hand_over_file_exists(vars->hand_over_path)) return RunEnd::leave_unwritten;
      if (vars->last_index >= 0) return RunEnd::leave;
      // With no list ESC does nothing; once input has ended no other key can come.
      if (kbd_input_ended()) return RunEnd::leave_unwritten;
    } else if (action == KeyAction::pick && vars->last_index >= 0) {
      if (!is_new_file_entry(vars->current_index)) {
        copy_text(vars->picked_path, entry_path(vars->current_index));
        return RunEnd::pick;
      }
      ask_new_file_name(vars->picked_path);
      if (vars->picked_path[0] != '\0') return RunEnd::pick;
      // The name was cancelled and the loop goes on. The prompt stood on row 23, the row of the
      // key bar, so the bar is drawn again.
      draw_key_bar();
    }
  }
}

void finish_run(const DriverVars& vars, RunEnd end) {
  // Announced before the write: a signal from its commit on knows the path is still to come.
  if (end == RunEnd::pick) pick_hand_over(vars.picked_path);
  errno = 0;
  if (end != RunEnd::leave_unwritten &&
      write_hand_over_file(vars.hand_over_path, end == RunEnd::pick ? WITH_STARTUP : WITHOUT_STARTUP, vars.verb,
                           vars.picked_path) != 0) {
    note_unwritten_file(vars.hand_over_path, errno);
    con_puts(SJ("テンポラリファイルの作成ができません。"));
    con_puts(SJ("動作を終了します。"));
    fatal_exit();
  }
  shut_down();
}

int pikosel_main(int argc, char** argv) {
  DriverVars vars;
  start_up(argc, argv, &vars);
  RunEnd end = run_key_loop(&vars);
  finish_run(vars, end);
}
