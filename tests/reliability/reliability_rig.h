#pragma once
// The whole program on a test machine whose MIDI cable and files can be
// made to fail, driven from the main menu as a user drives it, with the
// checks every fault shares: the message box, the main menu after it, and
// what is left in the current directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "harness/program_harness.h"
#include "platform/bus/mpu401_card.h"
#include "platform/links/emulated_k1.h"
#include "reliability/faulty_link.h"

namespace k1::testing {

class reliability_rig {
 public:
  explicit reliability_rig(k1_options options = {});

  // Main menu items, counted from Quit, where its light bar starts.
  reliability_rig& choose_main_menu_item(int lefts_from_quit);
  // Receive, the receive menu's item (1 All Data Internal .. 8 Multi
  // External) and the file name; `overwrite` answers the question an
  // existing file brings.
  reliability_rig& receive(int item, const std::string& name, bool overwrite = false);
  // Send, the first file of the list, and the target menu's preset item.
  reliability_rig& send_first_file();
  reliability_rig& directory(const std::string& filespec);
  reliability_rig& check(std::function<void()> checks) {
    h.check(std::move(checks));
    return *this;
  }

  // Runs the main menu loop until the script is used up.
  void run();

  // Fails the files layer's `operation` with `err` for every path.
  void fail_files(const std::string& operation, int err);

  // The message box's interior as the user reads it, row after row; empty
  // when no box is open.
  std::string message_box_text() const;
  // The text `message` takes in a box of its size: each row full width.
  static std::string as_boxed(const std::string& message, int16_t bottom_row);
  bool main_menu_shown() const;
  bool exit_dialog_shown() const;
  // Names in the current directory, hidden ones (a save's temporary file)
  // included.
  std::vector<std::string> names_on_disk() const;
  std::vector<std::string> leftovers() const;  // temporary saves and K1FILES.$$$
  std::vector<uint8_t> file(const std::string& name) const { return h.tm.dir.read(name); }
  bool exists(const std::string& name) const { return std::filesystem::exists(h.tm.dir.path() / name); }

  program_harness h;
  emulated_k1 k1;
  faulty_link cable;
  mpu401_card card;
};

// The checks after a failed receive: the message in its box over the main
// menu, and the directory as it was before.
void expect_reported_at_main_menu(const reliability_rig& r, const std::string& message, int16_t bottom_row);

}  // namespace k1::testing
