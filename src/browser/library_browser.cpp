#include "browser/library_browser.h"

#include <algorithm>
#include <array>
#include <utility>

#include "exchange/bank_layout.h"
#include "exchange/patch_exchange.h"
#include "kit/key_characters.h"
#include "library/bank_builder.h"
#include "library/catalogue_file.h"
#include "library/sqlite_transaction.h"
#include "mpu/mpu_probe.h"
#include "platform/files/dos_error.h"
#include "platform/machine/locked_save.h"
#include "platform/screen/cp437.h"

namespace k1 {
namespace {

// Window numbers: 2 and 3 as every screen uses them (message box, bottom
// bar); the browser's own above the ones the Send flow closes.
constexpr int16_t message_window = 2;
constexpr int16_t bar_window = 3;
constexpr int16_t search_window = 4;
constexpr int16_t list_window = 5;
constexpr int16_t places_window = 6;

constexpr int16_t framed = 2;            // double line
constexpr int16_t panel_attribute = 49;  // blue on cyan
constexpr int16_t bar_style = 137;
constexpr int16_t message_style = 130;
constexpr int16_t message_attribute = 78;

// The bar's interior starts at row 22: a prompt two lines down is on 24.
constexpr int prompt_row = 24;
constexpr int last_entry_column = 79;
constexpr size_t bare_name_length = 7;
constexpr size_t longest_search = 40;
constexpr int message_width = 28;

// As the start-up probe words a missing interface.
constexpr const char* interface_missing_text = "      MPU co-processor            NOT FOUND";
constexpr int16_t interface_missing_bottom_row = 18;

constexpr list_area list_rows_area{1, panel_attribute};  // row 0 holds the column heads
constexpr int places_rows = 11;

struct bar_key {
  const char* label;
  key_event key;
};

// The keys used most; F1 lists every one.
const std::array<bar_key, 8> bar_keys = {{
    {.label = "F1 Keys", .key = function_key(1)},
    {.label = "Ins Mark", .key = special_key(scan::insert)},
    {.label = "F2 Build", .key = function_key(2)},
    {.label = "F3 Send", .key = function_key(3)},
    {.label = "F4 Tag", .key = function_key(4)},
    {.label = "F5 Favourite", .key = function_key(5)},
    {.label = "F8 Kind", .key = function_key(8)},
    {.label = "F10 Quit", .key = function_key(10)},
}};
constexpr const char* bar_gap = "  ";

// Every key of the browser, as F1 shows them.
constexpr std::array<const char*, 17> every_key = {{
    " Type     words of a name to search",
    " Esc      empties the search line",
    " Tab      search line, list, places",
    " \x18 \x19 PgUp PgDn Home End",
    "          move the bar, or scroll the",
    "          places when they have Tab",
    " Ins      marks (32 of one kind)",
    " F2       builds a bank of the marks",
    " F3       sends the bank built",
    " F4       tags the patch (again: off)",
    " F5       favourite on or off",
    " F6       hidden on or off",
    " F7       marks into a group; without",
    "          marks, shows a group",
    " F8       All, Singles, Multis",
    " F9       the hidden patches",
    " F10      leaves",
}};
constexpr int16_t keys_window = 7;

// F7's list of groups, over the patches.
constexpr int16_t picker_window = 8;
constexpr int16_t picker_left = 12;
constexpr int16_t picker_top = 6;
constexpr int16_t picker_right = 50;
constexpr int picker_rows = 12;
constexpr list_area picker_area{0, panel_attribute};
constexpr size_t group_name_width = 28;

std::string bar_keys_line() {
  std::string line;
  for (const bar_key& k : bar_keys) {
    if (!line.empty()) line += bar_gap;
    line += k.label;
  }
  return line;
}

// The screen column where the keys line starts, centred on the bar's
// 78-column interior as print_centered places it.
int bar_keys_column() {
  const int width = 78;
  return 2 + (width - int(bar_keys_line().size())) / 2;
}

std::string fitted(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

std::string right_aligned(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// A path that does not fit keeps its end, where the file's name is.
std::string path_in(const std::string& path, size_t width) {
  const std::string shown = cp(path);
  if (shown.size() <= width) return shown;
  return "..." + shown.substr(shown.size() - (width - 3));
}

std::string kind_label(patch_kind kind) { return kind == patch_kind::multi ? "Multi" : "Single"; }
std::string kind_plural(patch_kind kind) { return kind == patch_kind::multi ? "Multis" : "Singles"; }

// The columns of a list row: mark, name, kind, places, slot in the bank.
std::string row_columns(const std::string& mark, const std::string& name, const std::string& kind,
                        const std::string& places, const std::string& slot) {
  return " " + mark + " " + fitted(name, 10) + "  " + fitted(kind, 6) + "  " + right_aligned(places, 6) + "  " + slot;
}

// "2024-05-01T10:00:00Z" as "2024-05-01 10:00 UTC".
std::string shown_date(const std::string& iso) {
  if (iso.size() < 16) return iso;
  return iso.substr(0, 10) + " " + iso.substr(11, 5) + " UTC";
}

std::string number_text(long long n) { return std::to_string(n); }

// A name typed without a dot is cut to 7 characters and given the bank
// file extension, as the file name entry does.
std::string bank_file_name(const std::string& typed) {
  if (typed.find('.') != std::string::npos) return typed;
  return typed.substr(0, std::min(typed.size(), bare_name_length)) + ".K1";
}

// A row of F7's list: the name, and its count at the right.
std::string group_row(const std::string& name, long long count) {
  return " " + fitted(name, group_name_width) + right_aligned(number_text(count), 7);
}

int16_t message_bottom_row(const std::string& text) {
  const int lines = std::clamp(int((text.size() + message_width - 1) / message_width), 1, 3);
  return int16_t(16 + lines);
}

}  // namespace

int run_library_browser(program& p, catalogue& cat, bank_sender send, audition_place audition) {
  library_browser browser(p, cat, std::move(send), audition);
  browser.run();
  return 0;
}

library_browser::library_browser(program& p, catalogue& cat, bank_sender send, audition_place audition)
    : p_(p),
      cat_(cat),
      send_(std::move(send)),
      audition_(audition),
      search_save_(1200),
      list_save_(1200),
      places_save_(1200),
      bar_save_(1200),
      message_save_(1200) {}

library_browser::~library_browser() = default;

void library_browser::run() {
  // The browser reads every key itself: no trap key may take one.
  for (int n = first_trap; n <= last_trap; ++n) p_.m.keys.trap_off(n);
  p_.m.keys.flush();
  p_.m.keys.flush_mouse();
  p_.kit.set_mouse_x_range(0, 639);
  p_.kit.set_mouse_y_range(0, 199);
  total_ = cat_.patch_count();
  search_again();
  open_screen();
  draw_all();
  p_.kit.show_mouse();
  for (;;) {
    p_.m.pump();
    bool searching = false;
    bool leave = false;
    const std::string before = search_;
    while (!leave && p_.m.keys.has_key()) {
      const key_event key = *p_.m.keys.take_key();
      if (message_open_) close_message();
      leave = !handle_key(key);
      searching = searching || search_ != before;
    }
    if (leave) {
      write_slots_back();
      break;
    }
    // Keys typed ahead filter once, for the text they leave.
    if (searching && search_ != before) {
      search_again();
      draw_all();
    }
    if (const std::optional<mouse_event> ev = p_.m.keys.take_mouse()) {
      handle_mouse(*ev);
      continue;
    }
    if (p_.m.keys.has_key() || p_.m.keys.has_mouse()) continue;
    if (focus_ == focus::search) {
      place_search_cursor();
    } else {
      p_.m.screen.show_cursor(false);
    }
    p_.m.wait_for_input(never);
  }
  p_.kit.hide_mouse();
  p_.m.screen.show_cursor(false);
  close_screen();
}

void library_browser::open_screen() {
  text_screen& s = p_.m.screen;
  s.set_colour(7, 0);
  s.clear();
  s.set_colour(14, 0);
  s.place_cursor(2, 55);
  s.write(cp("╔════════════════════╗"));
  s.place_cursor(3, 55);
  s.write(cp("║     Patch          ║"));
  s.place_cursor(4, 55);
  s.write(cp("║     Library        ║"));
  s.place_cursor(5, 55);
  s.write(cp("╚════════════════════╝"));
  s.set_colour(7, 0);
  p_.kit.open_window(3, 2, 52, 5, framed, panel_attribute, "Search", search_save_, search_window);
  p_.kit.open_window(3, 7, 40, 19, framed, panel_attribute, "Patches", list_save_, list_window);
  p_.kit.open_window(42, 7, 78, 19, framed, panel_attribute, "Places", places_save_, places_window);
  p_.kit.open_window(1, 21, 80, 25, bar_style, panel_attribute, "", bar_save_, bar_window);
  p_.kit.set_window_wrap(bar_window, 1);
  p_.kit.set_window_wrap(search_window, 1);
  p_.kit.set_window_wrap(places_window, 1);
}

void library_browser::close_screen() {
  close_message();
  for (const int16_t w : {bar_window, places_window, list_window, search_window}) p_.kit.close_window(w);
  p_.m.screen.set_colour(7, 0);
  p_.m.screen.clear();
}

void library_browser::draw_all() {
  draw_search();
  draw_list();
  draw_places();
  draw_keys();
}

void library_browser::draw_search() {
  p_.kit.clear_window(search_window);
  const std::string shown = search_.size() > longest_search ? search_.substr(search_.size() - longest_search) : search_;
  p_.kit.print_in_window(search_window, " Name: " + shown);
  std::string counts = " " + number_text(static_cast<long long>(results_.size())) + " of " + number_text(total_) +
                       (total_ == 1 ? " patch" : " patches");
  if (kind_view_ == kind_view::singles) counts += ", Singles";
  if (kind_view_ == kind_view::multis) counts += ", Multis";
  if (hidden_view_) counts += ", hidden";
  if (group_view_) counts += ", group " + cp(*group_view_);
  std::string marked = "Marked: " + number_text(static_cast<long long>(marks_.size()));
  if (!marks_.empty()) marked += " " + (marks_.size() == 1 ? kind_label(marked_kind_) : kind_plural(marked_kind_));
  marked += " ";
  const size_t width = 48;
  if (counts.size() + marked.size() < width) counts.resize(width - marked.size(), ' ');
  p_.kit.print_in_window(search_window, "\r" + counts + marked);
}

void library_browser::place_search_cursor() {
  const size_t typed = std::min(search_.size(), longest_search);
  p_.m.screen.place_cursor(3, 4 + 7 + int(typed));
  p_.m.screen.show_cursor(true);
}

std::string library_browser::list_row_text(int32_t item) {
  const patch_id id = results_[size_t(item)];
  const std::optional<patch_summary> s = cat_.summary(id);
  if (!s) return row_columns(" ", "(removed)", "", "", "");
  const auto mark = std::find(marks_.begin(), marks_.end(), id);
  const bool marked = mark != marks_.end();
  const std::string slot = marked ? slot_name(int(mark - marks_.begin())) : "";
  return row_columns(marked ? cp("■") : " ", cp(s->name), kind_label(s->kind), number_text(s->places), slot);
}

void library_browser::draw_list() {
  p_.kit.print_centered(list_window, 0, 0, fitted(row_columns(" ", "Name", "Kind", "Places", "Slot"), 36));
  view_.count = int32_t(results_.size());
  settle_list_view(view_, p_.kit.list_rows(list_window, list_rows_area));
  p_.kit.draw_list(list_window, list_rows_area, view_, [this](int32_t item) { return list_row_text(item); });
}

std::vector<std::string> library_browser::places_lines(patch_id id) {
  std::vector<std::string> lines;
  const std::optional<patch_summary> s = cat_.summary(id);
  if (!s) return lines;
  lines.push_back(" Patch " + number_text(id) + "  " + kind_label(s->kind) + "  " + cp(s->name));
  std::string marks;
  if (s->favourite) marks += " Favourite";
  if (s->hidden) marks += " Hidden";
  if (!marks.empty()) lines.push_back(marks);
  std::string tags;
  for (const patch_tag& t : cat_.tags_of(id)) tags += (tags.empty() ? " Tags: " : ", ") + cp(t.name);
  if (!tags.empty()) lines.push_back(fitted(tags, 35));
  const std::vector<patch_place> places = cat_.places(id);
  if (places.empty()) {
    lines.insert(lines.end(), {"", " No place: its files were changed", " or forgotten."});
  }
  for (const patch_place& pl : places) {
    lines.push_back(" " + path_in(pl.path, 34));
    lines.push_back("   " + pl.bank + " " + pl.slot + "   " + shown_date(pl.added));
  }
  return lines;
}

void library_browser::draw_places() {
  p_.kit.clear_window(places_window);
  if (results_.empty()) {
    p_.kit.print_in_window(places_window, total_ == 0 ? " The library is empty.\r\r Add bank files with\r"
                                                        "   k1tonquill library add\r"
                                                      : " No name holds the text.");
    return;
  }
  const std::vector<std::string> lines = places_lines(results_[size_t(view_.current)]);
  places_top_ = std::clamp(places_top_, 0, std::max(0, int(lines.size()) - places_rows));
  std::string text;
  for (int i = places_top_; i < std::min(int(lines.size()), places_top_ + places_rows); ++i) {
    text += (text.empty() ? "" : "\r") + lines[size_t(i)];
  }
  p_.kit.print_in_window(places_window, text);
}

bool library_browser::scroll_places(const key_event& key) {
  if (key.ch != 0) return false;
  switch (key.scan) {
    case scan::up: --places_top_; break;
    case scan::down: ++places_top_; break;
    case scan::page_up: places_top_ -= places_rows - 1; break;
    case scan::page_down: places_top_ += places_rows - 1; break;
    case scan::home: places_top_ = 0; break;
    // draw_places brings it back to the last page.
    case scan::end: places_top_ = 1 << 20; break;
    default: return false;
  }
  places_top_ = std::max(places_top_, 0);
  draw_places();
  return true;
}

void library_browser::draw_keys() {
  p_.kit.clear_window(bar_window);
  p_.kit.print_centered(bar_window, 0, 0, cp("Type words of a name to search    Tab window    ↑ ↓ PgUp PgDn Home End"));
  p_.kit.print_centered(bar_window, 2, 0, bar_keys_line());
}

void library_browser::search_again() {
  const patch_id was =
      results_.empty() ? 0 : results_[size_t(std::clamp<int32_t>(view_.current, 0, int32_t(results_.size()) - 1))];
  patch_filter filter = patch_filter::words(cp437_to_utf8(search_));
  if (kind_view_ == kind_view::singles) filter.kind = patch_kind::single;
  if (kind_view_ == kind_view::multis) filter.kind = patch_kind::multi;
  filter.hidden = hidden_view_ ? hidden_patches::only : hidden_patches::left_out;
  filter.group = group_view_;
  filter.favourites_first = true;
  results_ = cat_.search(filter);
  // The light bar stays on its patch while that patch still matches.
  const auto at = std::find(results_.begin(), results_.end(), was);
  view_.count = int32_t(results_.size());
  view_.current = at != results_.end() ? int32_t(at - results_.begin()) : 0;
  if (at == results_.end()) view_.top = 0;
  if (at == results_.end()) places_top_ = 0;
}

bool library_browser::handle_key(const key_event& key) {
  const int rows = p_.kit.list_rows(list_window, list_rows_area);
  const auto function = [&](int n) { return key.ch == 0 && key.scan == scan::f1 + n - 1; };
  if (function(10)) return !leave_asked();
  if (key.ch == 0 && key.scan == scan::insert) {
    toggle_mark(true);
  } else if (function(1)) {
    show_every_key();
  } else if (function(2)) {
    build_bank();
  } else if (function(3)) {
    send_built_bank();
  } else if (function(4)) {
    toggle_tag();
  } else if (function(5)) {
    toggle_mark_of_patch(&patch_summary::favourite, &catalogue::set_favourite);
  } else if (function(6)) {
    toggle_mark_of_patch(&patch_summary::hidden, &catalogue::set_hidden);
  } else if (function(7)) {
    group_key();
  } else if (function(8) || function(9)) {
    if (function(8)) {
      kind_view_ = kind_view_ == kind_view::all       ? kind_view::singles
                   : kind_view_ == kind_view::singles ? kind_view::multis
                                                      : kind_view::all;
    } else {
      hidden_view_ = !hidden_view_;
    }
    search_again();
    draw_all();
  } else if (key.ch == tab_character) {
    focus_ = focus_ == focus::search ? focus::list : focus_ == focus::list ? focus::places : focus::search;
  } else if (focus_ == focus::places && scroll_places(key)) {
  } else if (key.ch == enter_character) {
    audition_patch();
  } else if (move_in_list(view_, rows, key)) {
    places_top_ = 0;
    draw_list();
    draw_places();
  } else if (key.ch == escape_character) {
    search_.clear();
    draw_search();
  } else if (key.ch == backspace_character) {
    if (!search_.empty()) search_.pop_back();
    draw_search();
  } else if (key.ch >= 32 && key.ch != delete_character && key.ch != enter_character) {
    focus_ = focus::search;
    if (search_.size() < longest_search) search_.push_back(char(key.ch));
    draw_search();
  }
  return true;
}

std::optional<patch_id> library_browser::patch_under_bar() const {
  if (results_.empty()) return std::nullopt;
  return results_[size_t(std::clamp<int32_t>(view_.current, 0, int32_t(results_.size()) - 1))];
}

template <typename Write>
bool library_browser::write_catalogue(Write write) {
  try {
    sqlite_transaction t(cat_.db());
    write();
    t.commit();
    return true;
  } catch (const sqlite_error&) {
    show_message("  The library cannot be written!");
    return false;
  }
}

void library_browser::toggle_tag() {
  const std::optional<patch_id> id = patch_under_bar();
  if (!id) return;
  p_.kit.hide_mouse();
  p_.kit.clear_window(bar_window);
  const std::optional<std::string> typed = ask_or_escape("  Tag :");
  p_.kit.show_mouse();
  draw_keys();
  if (!typed || tag_text(*typed).empty()) return;
  const std::string tag = tag_text(cp437_to_utf8(*typed));
  const std::vector<patch_tag> has = cat_.tags_of(*id);
  const bool there = std::any_of(has.begin(), has.end(), [&](const patch_tag& t) { return t.name == tag; });
  write_catalogue([&] { there ? cat_.remove_tag(*id, tag) : cat_.add_tag(*id, tag); });
  draw_places();
}

// F5 and F6: one mark of the patch under the bar turned over.
void library_browser::toggle_mark_of_patch(bool patch_summary::*mark, bool (catalogue::*set)(patch_id, bool)) {
  const std::optional<patch_id> id = patch_under_bar();
  if (!id) return;
  const std::optional<patch_summary> s = cat_.summary(*id);
  if (!s) return;
  write_catalogue([&] { (cat_.*set)(*id, !((*s).*mark)); });
  search_again();
  draw_all();
}

void library_browser::group_key() {
  if (marks_.empty()) {
    show_picked_group();
    return;
  }
  p_.kit.hide_mouse();
  p_.kit.clear_window(bar_window);
  const std::optional<std::string> typed = ask_or_escape("  Add To Group :");
  p_.kit.show_mouse();
  draw_keys();
  if (!typed) return;
  const std::string name = cp437_to_utf8(*typed);
  if (name.empty()) return;
  if (write_catalogue([&] { cat_.set_group(name, marks_, true); })) {
    show_message("  " + number_text(static_cast<long long>(marks_.size())) + " added to " + *typed);
  }
}

void library_browser::show_picked_group() {
  const std::vector<counted_name> groups = cat_.groups();
  // A group shown may have gone meanwhile: the list still offers the way back.
  if (groups.empty() && !group_view_) {
    show_message("  No groups yet!\r  F7 with marks makes one.");
    return;
  }
  std::vector<std::string> rows{group_row("All patches", total_)};
  int32_t current = 0;
  for (const counted_name& g : groups) {
    if (group_view_ == g.name) current = int32_t(rows.size());
    rows.push_back(group_row(cp(g.name), g.count));
  }
  const int32_t picked = pick_from_list("Groups", rows, current);
  if (picked < 0) return;
  group_view_ = picked == 0 ? std::nullopt : std::optional<std::string>(groups[size_t(picked - 1)].name);
  search_again();
  draw_all();
}

int32_t library_browser::pick_from_list(const std::string& title, const std::vector<std::string>& rows,
                                        int32_t current) {
  p_.kit.hide_mouse();
  std::vector<int16_t> saved(1200);
  const int shown_rows = std::min(int(rows.size()), picker_rows);
  p_.kit.open_window(picker_left, picker_top, picker_right, int16_t(picker_top + shown_rows + 1), framed,
                     panel_attribute, title, saved, picker_window);
  const int page = p_.kit.list_rows(picker_window, picker_area);
  list_view view{.count = int32_t(rows.size()), .current = current, .top = 0};
  settle_list_view(view, page);
  const list_item_text text = [&](int32_t item) { return rows[size_t(item)]; };
  p_.kit.draw_list(picker_window, picker_area, view, text);
  p_.m.keys.flush();
  p_.m.keys.flush_mouse();
  int32_t picked = -1;
  for (;;) {
    const key_event key = next_key();
    if (key.ch == escape_character) break;
    if (key.ch == enter_character) {
      picked = view.current;
      break;
    }
    if (move_in_list(view, page, key)) p_.kit.draw_list(picker_window, picker_area, view, text);
  }
  p_.kit.close_window(picker_window);
  p_.kit.show_mouse();
  return picked;
}

void library_browser::show_every_key() {
  p_.kit.hide_mouse();
  std::vector<int16_t> saved(1200);
  p_.kit.open_window(20, 3, 60, int16_t(3 + every_key.size() + 1), message_style, message_attribute, "Keys", saved,
                     keys_window);
  p_.kit.set_window_wrap(keys_window, 0);
  std::string text;
  for (const char* line : every_key) text += (text.empty() ? "" : "\r") + std::string(line);
  p_.kit.print_in_window(keys_window, text);
  wait_for_a_key();
  p_.kit.close_window(keys_window);
  p_.kit.show_mouse();
}

bool library_browser::leave_asked() {
  if (marks_.empty()) return true;
  for (;;) {
    p_.kit.hide_mouse();
    p_.kit.clear_window(bar_window);
    const std::optional<std::string> reply = ask_or_escape("  Leave and drop the marks? (Y/N) ");
    p_.kit.show_mouse();
    draw_keys();
    if (reply && (*reply == "Y" || *reply == "y")) return true;
    if (!reply || *reply == "N" || *reply == "n") return false;
  }
}

std::optional<std::string> library_browser::ask_or_escape(const std::string& text) {
  const std::string prompt = "\r\r" + text;
  p_.m.keys.flush();
  p_.m.keys.flush_mouse();
  p_.kit.print_in_window(bar_window, prompt);
  const int row = prompt_row;
  const int start = std::min(int(prompt.size()) + 1, last_entry_column);
  text_screen& screen = p_.m.screen;
  screen.place_cursor(row, start);
  screen.show_cursor(true);
  std::string line;
  for (;;) {
    const key_event key = next_key();
    if (key.ch == enter_character || key.ch == escape_character) {
      screen.show_cursor(false);
      if (key.ch == escape_character) return std::nullopt;
      return line;
    }
    if (key.ch == backspace_character) {
      if (!line.empty()) {
        line.pop_back();
        screen.place_cursor(row, start + int(line.size()));
        screen.write(" ");
        screen.place_cursor(row, start + int(line.size()));
      }
    } else if (key.ch >= 32 && key.ch != delete_character && start + int(line.size()) < 80) {
      line.push_back(char(key.ch));
      screen.write(std::string(1, char(key.ch)));
    }
  }
}

void library_browser::handle_mouse(const mouse_event& ev) {
  if (ev.action == mouse_action::move || !p_.m.mouse.in_range(ev.x, ev.y)) return;
  if (message_open_) close_message();
  const int32_t item = p_.kit.list_item_at(list_window, list_rows_area, view_, ev.row(), ev.column());
  if (ev.action == mouse_action::press) {
    pressed_item_ = item;
    pressed_bar_column_ = ev.row() == prompt_row ? ev.column() : -1;
    if (item >= 0) {
      view_.current = item;
      draw_list();
      draw_places();
    }
    return;
  }
  // A release over what the press went down on picks it, as in the menus.
  const bool on_item = item >= 0 && item == pressed_item_;
  const bool on_bar = pressed_bar_column_ >= 0 && ev.row() == prompt_row;
  const int bar_column = pressed_bar_column_;
  pressed_item_ = -1;
  pressed_bar_column_ = -1;
  // A click moves the light bar (done at the press) and marks nothing.
  if (on_item) {
    return;
  } else if (on_bar) {
    act_on_bar_click(bar_column);
  }
}

void library_browser::act_on_bar_click(int column) {
  int start = bar_keys_column();
  for (const bar_key& k : bar_keys) {
    const int end = start + int(std::string(k.label).size());
    if (column >= start && column < end) {
      p_.m.keys.press(k.key);
      return;
    }
    start = end + int(std::string(bar_gap).size());
  }
}

void library_browser::toggle_mark(bool move_down) {
  if (results_.empty()) return;
  const patch_id id = results_[size_t(view_.current)];
  const auto mark = std::find(marks_.begin(), marks_.end(), id);
  if (mark != marks_.end()) {
    marks_.erase(mark);
  } else {
    const std::optional<patch_summary> s = cat_.summary(id);
    if (!s) return;
    if (!marks_.empty() && s->kind != marked_kind_) {
      show_message("  Mark " + kind_plural(marked_kind_) + " only!");
      return;
    }
    if (marks_.size() == size_t(records_per_block)) {
      show_message("  A bank holds 32 patches!");
      return;
    }
    marked_kind_ = s->kind;
    marks_.push_back(id);
  }
  if (move_down) move_in_list(view_, p_.kit.list_rows(list_window, list_rows_area), special_key(scan::down));
  draw_search();
  draw_list();
  draw_places();
}

std::string library_browser::ask(const std::string& text, bool flush_first) {
  const std::string prompt = "\r\r" + text;
  if (flush_first) {
    p_.m.keys.flush();
    p_.m.keys.flush_mouse();
  }
  p_.kit.print_in_window(bar_window, prompt);
  p_.m.screen.place_cursor(prompt_row, std::min(int(prompt.size()) + 1, last_entry_column));
  if (!flush_first) {
    p_.m.keys.flush();
    p_.m.keys.flush_mouse();
  }
  return line_entry(p_.m);
}

bool library_browser::confirm_overwrite(const std::string& name) {
  for (;;) {
    p_.kit.clear_window(bar_window);
    const std::optional<std::string> reply =
        ask_or_escape("  " + name + " already exists on file... Overwrite it? (Y/N) ");
    if (!reply) return false;  // Escape is No
    if (*reply == "Y" || *reply == "y") return true;
    if (*reply == "N" || *reply == "n") return false;
  }
}

void library_browser::build_bank() {
  if (marks_.size() != size_t(records_per_block)) {
    show_message("  Mark 32 patches first!");
    return;
  }
  p_.kit.hide_mouse();
  std::string name;
  for (;;) {
    p_.kit.clear_window(bar_window);
    const std::string typed = ask("  Enter Bank File Name :", false);
    if (typed.empty()) break;
    name = bank_file_name(typed);
    file_system& files = p_.m.files();
    if (!files.exists(name)) break;
    // The question names the file as it is spelt on disk, which is the one replaced.
    const size_t slash = name.rfind('/');
    name = name.substr(0, slash == std::string::npos ? 0 : slash + 1) + files.resolve(name).filename().string();
    if (confirm_overwrite(name)) break;
    name.clear();
  }
  p_.kit.show_mouse();
  draw_keys();
  if (name.empty()) return;

  std::vector<std::vector<uint8_t>> records;
  for (const patch_id id : marks_) {
    std::optional<std::vector<uint8_t>> r = cat_.record(id);
    if (!r) {
      show_message("  A marked patch is gone!");
      return;
    }
    records.push_back(std::move(*r));
  }
  const std::vector<uint8_t> bytes = build_bank_bytes(marked_kind_, records);
  if (is_catalogue_file(cat_, p_.m.files().resolve(name))) {
    show_message("  " + name + " Not Saved: " + dos_error_text(dos_errors::path_file_access_error));
    return;
  }
  try {
    save_in_turn(p_.m, name, bytes);
  } catch (const dos_error& e) {
    show_message("  " + name + " Not Saved: " + dos_error_text(e.number()));
    return;
  }
  last_built_ = name;
  show_message("  " + name + " Saved");
}

void library_browser::send_built_bank() {
  if (last_built_.empty()) {
    show_message("  Build a bank first (F2)!");
    return;
  }
  if (!send_) return;
  p_.kit.hide_mouse();
  p_.m.screen.show_cursor(false);
  close_screen();
  const k1_message said = send_(p_, last_built_);
  open_screen();
  draw_all();
  p_.kit.set_mouse_x_range(0, 639);
  p_.kit.set_mouse_y_range(0, 199);
  p_.kit.show_mouse();
  if (!said.text.empty()) show_message(said.text, said.bottom_row);
}

bool library_browser::interface_found() {
  // Probed once, as F3's Send flow does, whichever comes first.
  if (!is_set(p_.st.mpu_present_flag) && find_mpu(p_.mpu)) p_.st.mpu_present_flag = true_flag;
  if (is_set(p_.st.mpu_present_flag)) return true;
  show_message(interface_missing_text, interface_missing_bottom_row);
  return false;
}

library_browser::kept_slot* library_browser::keep_own_patch(const k1_slot& slot) {
  const auto kept = std::find_if(kept_.begin(), kept_.end(), [&](const kept_slot& k) { return k.slot == slot; });
  if (kept != kept_.end()) return &*kept;
  const patch_fetch_result fetched = fetch_patch(p_.mpu, p_.m, slot);
  if (fetched.outcome != receive_outcome::received) {
    const k1_message said = patch_fetch_report(fetched, slot);
    show_message(said.text, said.bottom_row);
    return nullptr;
  }
  kept_.push_back({.slot = slot, .own = fetched.record()});
  return &kept_.back();
}

void library_browser::audition_patch() {
  if (results_.empty()) return;
  const patch_id id = results_[size_t(view_.current)];
  const std::optional<patch_summary> s = cat_.summary(id);
  const std::optional<std::vector<uint8_t>> record = cat_.record(id);
  if (!s || !record) {
    show_message("  The patch is gone!");
    return;
  }
  const bool multi = s->kind == patch_kind::multi;
  const k1_slot slot = audition_.at.value_or(default_audition_slot(multi));
  if (slot.is_multi() != multi) {
    show_message("  " + kind_plural(s->kind) + " play in " + (multi ? "MI:" : "I:, i:") + " only!");
    return;
  }
  if (!interface_found()) return;
  const std::string where = "  " + cp(s->name) + " in " + k1_slot_text(slot);
  show_message(where + "...");
  kept_slot* kept = keep_own_patch(slot);
  if (kept == nullptr) return;
  const send_result wrote = put_patch(p_.mpu, p_.m, slot, *record);
  // Unanswered, the K1 may have written it all the same.
  if (wrote.outcome != send_outcome::refused) kept->written = true;
  if (wrote.outcome != send_outcome::written) {
    const k1_message said = send_report(wrote);
    show_message(said.text, said.bottom_row);
    return;
  }
  play_audition(p_.mpu, p_.m, slot, {.midi_channel = audition_.channel});
  show_message(where + " played");
}

void library_browser::write_slots_back() {
  for (const kept_slot& k : kept_) {
    if (!k.written) continue;
    show_message("  " + k1_slot_text(k.slot) + " written back...");
    const send_result back = put_patch(p_.mpu, p_.m, k.slot, k.own);
    if (back.outcome == send_outcome::written) continue;
    show_message("  " + k1_slot_text(k.slot) + " not written back:" + send_report(back).text);
    wait_for_a_key();
  }
  kept_.clear();
  close_message();
}

// Clicks and moves meanwhile are passed over: left queued, they would end
// every wait for input at once.
key_event library_browser::next_key() {
  for (;;) {
    p_.m.pump();
    p_.m.keys.flush_mouse();
    if (const std::optional<key_event> key = p_.m.keys.take_key()) return *key;
    p_.m.wait_for_input(never);
  }
}

void library_browser::wait_for_a_key() {
  p_.m.keys.flush();
  next_key();
}

void library_browser::show_message(const std::string& text, int16_t bottom_row) {
  close_message();
  const int16_t bottom = bottom_row != 0 ? bottom_row : message_bottom_row(text);
  p_.kit.open_window(4, 15, 33, bottom, message_style, message_attribute, "", message_save_, message_window);
  p_.kit.set_window_wrap(message_window, 0);
  p_.kit.clear_window(message_window);
  p_.kit.print_in_window(message_window, text);
  message_open_ = true;
}

void library_browser::close_message() {
  if (!message_open_) return;
  p_.kit.close_window(message_window);
  message_open_ = false;
}

}  // namespace k1
