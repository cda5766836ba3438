// Any K1FILES.$$$ text read back by the directory listing: the listing the
// platform writes is replaced by the input just before the program opens
// it. The filespec is typed at the prompt, then the scroll keys run their
// handlers at polling points, as they do at the main menu. No page may
// read or draw past the name table or over the listing's frame, and the
// temporary file never stays behind.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/files/dos_error.h"
#include "platform/screen/cp437.h"
#include "program/flow_entries.h"
#include "program/program.h"
#include "shell/startup.h"
#include "support/test_machine.h"

namespace {

using k1::fuzzing::require;

const std::string listing_name = "K1FILES.$$$";
const std::string typed_filespec = "*.K1";
constexpr int first_row = 8;
constexpr int last_row = 17;
constexpr int left_frame_column = 11;
constexpr int right_frame_column = 71;
constexpr int header_left_column = 55;
constexpr int header_right_column = 76;

// Every scroll key, also after the last page and before the first.
constexpr std::array<uint8_t, 18> scroll_keys = {
    k1::scan::end,  k1::scan::page_down, k1::scan::page_down, k1::scan::page_down, k1::scan::up,  k1::scan::up,
    k1::scan::down, k1::scan::home,      k1::scan::page_up,   k1::scan::page_down, k1::scan::end, k1::scan::down,
    k1::scan::down, k1::scan::page_up,   k1::scan::page_up,   k1::scan::home,      k1::scan::up,  k1::scan::end,
};

void check_page(const k1::program& p) {
  const uint8_t side = k1::unicode_to_cp437(U'║');
  for (int r = first_row; r <= last_row; ++r) {
    require(p.m.screen.at(r, left_frame_column).ch == side && p.m.screen.at(r, right_frame_column).ch == side,
            "a page stays inside the listing's frame");
  }
  for (int r = 3; r <= 4; ++r) {
    require(p.m.screen.at(r, header_left_column).ch == side && p.m.screen.at(r, header_right_column).ch == side,
            "the directory and the filespec stay inside the header box");
  }
  require(p.m.screen.attribute() == k1::resting_attribute, "the listing leaves the resting colour set");
  require(p.st.name_table.size() == 257, "the name table keeps its size");
  require(p.st.kept_line_count >= 0 && p.st.kept_line_count <= 257, "no more lines are kept than the table holds");
  require(p.st.page_top >= 1, "the page top stays on the table");
}

void list_and_scroll(k1::testing::test_machine& tm) {
  k1::program p(tm.m);
  k1::initialise_program(p);
  k1::fuzzing::key_script keys(tm);
  std::vector<k1::key_event> typed;
  for (char c : typed_filespec) typed.push_back(k1::char_key(uint8_t(c)));
  typed.push_back(k1::enter_key());
  keys.then(typed);

  try {
    k1::directory_listing(p);
  } catch (const k1::dos_error& e) {
    // Only a listing cut short before its entries is refused.
    require(e.number() == k1::dos_errors::input_past_end, "a listing fails only when it ends in its header");
    return;
  } catch (const k1::fuzzing::script_used_up&) {
    require(false, "the listing returns once the filespec is entered");
  }
  require(keys.used_up(), "the filespec was asked for");
  require(p.st.list_filespec == typed_filespec, "the typed filespec is the one listed");
  check_page(p);
  for (uint8_t key : scroll_keys) {
    p.m.keys.press(k1::special_key(key));
    p.m.poll();
    require(!p.m.keys.trap_pending(), "a scroll key runs at the next polling point");
    check_page(p);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The machine is kept for the process; what a run leaves on it is reset.
  static k1::testing::test_machine tm;
  tm.m.keys = k1::keyboard();
  tm.m.mouse = k1::mouse_state();
  tm.m.screen = k1::text_screen();
  tm.files.close_all();
  const std::vector<uint8_t> text(data, data + size);
  tm.files.set_fault_hook([&](const std::string& operation, const std::filesystem::path& path) {
    if (operation == "open" && path.filename() == listing_name) tm.dir.write(listing_name, text);
    return 0;
  });

  list_and_scroll(tm);

  tm.files.set_fault_hook(nullptr);
  require(!std::filesystem::exists(tm.dir.path() / listing_name), "the listing's file is removed");
  return 0;
}
