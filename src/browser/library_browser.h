#pragma once
// The patch library in the program's own look: the patches as a scrolling
// list filtered as the user types (favourites first), the places, tags and
// marks of the patch under the light bar, marks for up to 32 patches of
// one kind, a bank file built from them (F2) and sent to the K1 with the
// target menus (F3); tags (F4), favourites (F5), hidden patches (F6, F9),
// groups (F7) and a view of one kind (F8); Enter plays the patch under the
// light bar in a slot of the K1, whose own patch is kept in memory from the
// first Enter and written back on leaving.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "exchange/exchange_report.h"
#include "exchange/k1_slot.h"
#include "kit/scrolling_list.h"
#include "library/catalogue.h"
#include "program/program.h"

namespace k1 {

// Sends a bank file with the target menus, as the Send flow does, and
// returns what the flow ends with saying (an empty text for nothing).
using bank_sender = std::function<k1_message(program&, const std::string& bank_file)>;

// Where Enter plays the patch under the light bar.
struct audition_place {
  std::optional<k1_slot> at;  // unset: default_audition_slot of the patch's kind
  uint8_t channel = 0;        // 0-15
};

// The browser on `cat` until F10, on a program started up to its probe;
// the exit status. It closes every window it opens.
int run_library_browser(program& p, catalogue& cat, bank_sender send, audition_place audition = {});

class library_browser {
 public:
  library_browser(program& p, catalogue& cat, bank_sender send, audition_place audition = {});
  ~library_browser();
  library_browser(const library_browser&) = delete;
  library_browser& operator=(const library_browser&) = delete;

  // Until F10.
  void run();

  const std::vector<patch_id>& marked() const { return marks_; }
  const std::string& last_built() const { return last_built_; }

 private:
  struct kept_slot {
    k1_slot slot;
    std::vector<uint8_t> own;
    bool written = false;  // the K1 took a patch there, or may have
  };

  void open_screen();
  void close_screen();
  void draw_all();
  void draw_search();
  void draw_list();
  void draw_places();
  void draw_keys();
  void place_search_cursor();

  void search_again();
  // False when the key leaves the browser.
  bool handle_key(const key_event& key);
  void handle_mouse(const mouse_event& ev);
  void act_on_bar_click(int column);

  void toggle_mark(bool move_down);
  void toggle_tag();
  void toggle_mark_of_patch(bool patch_summary::*mark, bool (catalogue::*set)(patch_id, bool));
  void group_key();
  // F7 without marks: a group in its order, or every patch again.
  void show_picked_group();
  // The row picked with Enter; -1 for Escape.
  int32_t pick_from_list(const std::string& title, const std::vector<std::string>& rows, int32_t current);
  void show_every_key();
  bool leave_asked();
  // A write of the catalogue; false (with a message) when it cannot be made.
  template <typename Write>
  bool write_catalogue(Write write);
  std::optional<patch_id> patch_under_bar() const;
  std::vector<std::string> places_lines(patch_id id);
  bool scroll_places(const key_event& key);
  // A line typed at the prompt; nothing for Escape.
  std::optional<std::string> ask_or_escape(const std::string& text);
  void build_bank();
  void send_built_bank();
  void audition_patch();
  bool interface_found();
  // The slot's own patch, fetched at its first audition; null when the
  // K1 did not give it (the message shown).
  kept_slot* keep_own_patch(const k1_slot& slot);
  void write_slots_back();
  key_event next_key();
  void wait_for_a_key();
  std::string ask(const std::string& text, bool flush_first);
  bool confirm_overwrite(const std::string& name);

  void show_message(const std::string& text, int16_t bottom_row = 0);
  void close_message();

  std::string list_row_text(int32_t item);
  patch_kind marked_kind() const { return marked_kind_; }

  program& p_;
  catalogue& cat_;
  bank_sender send_;
  audition_place audition_;
  std::vector<kept_slot> kept_;  // every slot an audition fetched

  enum class focus { search, list, places };
  enum class kind_view { all, singles, multis };
  focus focus_ = focus::search;
  kind_view kind_view_ = kind_view::all;
  bool hidden_view_ = false;
  std::optional<std::string> group_view_;
  int places_top_ = 0;

  std::string search_;  // CP437, as typed
  std::vector<patch_id> results_;
  long long total_ = 0;
  list_view view_;
  std::vector<patch_id> marks_;  // in the order they go into the bank
  patch_kind marked_kind_ = patch_kind::single;
  std::string last_built_;
  bool message_open_ = false;
  int32_t pressed_item_ = -1;
  int pressed_bar_column_ = -1;

  std::vector<int16_t> search_save_, list_save_, places_save_, bar_save_, message_save_;
};

}  // namespace k1
