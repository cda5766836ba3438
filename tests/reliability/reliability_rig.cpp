#include "reliability/reliability_rig.h"

#include <algorithm>

#include "platform/files/unfinished_saves.h"
#include "shell/startup.h"

namespace k1::testing {
namespace {

constexpr int box_first_row = 16;
constexpr int box_first_column = 5;
constexpr int box_width = 28;

// The harness must not fit a card of its own, because the rig puts one on the same bus with the
// faulty cable behind it.
harness_options without_card() {
  harness_options options;
  options.card = false;
  return options;
}

}  // namespace

// Members are built in declaration order, and each needs the ones before it: the K1 takes the
// harness clock, the cable wraps the K1, the card takes the bus and the cable. prepare() comes
// last so that it finds the card in place.
reliability_rig::reliability_rig(k1_options options)
    : h(without_card()), k1(h.tm.clock, options), cable(k1), card(h.tm.bus, &cable, 2, 0x330, !options.fast) {
  h.prepare();
}

reliability_rig& reliability_rig::choose_main_menu_item(int lefts_from_quit) {
  for (int i = 0; i < lefts_from_quit; ++i) h.press(special_key(scan::left));
  h.enter();
  return *this;
}

reliability_rig& reliability_rig::receive(int item, const std::string& name, bool overwrite) {
  choose_main_menu_item(1);
  for (int i = 1; i < item; ++i) h.press(special_key(scan::down));
  h.enter().type(name).enter();
  // Pass overwrite just when the file exists; with no question to answer, these keys would go to
  // whatever reads next.
  if (overwrite) h.type("Y").enter();
  return *this;
}

reliability_rig& reliability_rig::send_first_file() {
  choose_main_menu_item(2);
  h.enter();  // the first file
  h.enter();  // the target menu's preset item
  return *this;
}

reliability_rig& reliability_rig::directory(const std::string& filespec) {
  choose_main_menu_item(3);
  h.type(filespec).enter();
  return *this;
}

void reliability_rig::run() {
  const auto status = h.run([](program& p) { main_menu_loop(p); });
  EXPECT_FALSE(status.has_value()) << "the program ended with status " << *status;
}

void reliability_rig::fail_files(const std::string& operation, int err) {
  h.tm.files.set_fault_hook(
      [operation, err](const std::string& op, const std::filesystem::path&) { return op == operation ? err : 0; });
}

std::string reliability_rig::message_box_text() const {
  if (!h.p.kit.is_open(2)) return {};
  std::string text;
  for (int r = box_first_row; r < h.p.st.message_box_bottom_row; ++r) text += h.text(r, box_first_column, box_width);
  return text;
}

std::string reliability_rig::as_boxed(const std::string& message, int16_t bottom_row) {
  std::string text = message;
  // Bottom row 17 gives one row, 28 characters; 19 gives three, 84. A longer message is cut, and a
  // row below 16 would wrap to a huge size.
  text.resize(size_t(bottom_row - box_first_row) * box_width, ' ');
  return text;
}

// The bar's row depends on the bottom window it runs in: a failure reported
// by the error handler leaves the taller window of the receive flow open.
bool reliability_rig::main_menu_shown() const {
  if (h.text(3, 55, 22) != "║     Library        ║" || h.text(4, 55, 22) != "║     Main Menu      ║") return false;
  for (int row = 20; row <= 23; ++row) {
    if (h.text(row, 3, 15) == "     Help      " && h.text(row, 63, 15) == "     Quit      ") return true;
  }
  return false;
}

bool reliability_rig::exit_dialog_shown() const { return h.row(3).find("Exit to DOS") != std::string::npos; }

std::vector<std::string> reliability_rig::names_on_disk() const { return h.tm.dir.names(); }

std::vector<std::string> reliability_rig::leftovers() const {
  std::vector<std::string> found;
  for (const std::string& name : names_on_disk())
    if (is_unfinished_save_name(name) || name == "K1FILES.$$$") found.push_back(name);
  return found;
}

void expect_reported_at_main_menu(const reliability_rig& r, const std::string& message, int16_t bottom_row) {
  EXPECT_EQ(r.h.p.st.message_text, message);
  EXPECT_EQ(r.h.p.st.message_box_bottom_row, bottom_row);
  EXPECT_EQ(r.message_box_text(), reliability_rig::as_boxed(message, bottom_row));
  EXPECT_EQ(r.h.text(bottom_row, 4, 1), "╚") << "the box ends on row " << bottom_row;
  EXPECT_TRUE(r.main_menu_shown());
  EXPECT_TRUE(r.leftovers().empty());
  EXPECT_FALSE(r.h.p.m.files().is_open(1));
}

}  // namespace k1::testing
