#pragma once
// A run of the built program in a terminal against the emulated K1 in
// another process, each test in a directory of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "k1emu_process.h"
#include "support/data_home.h"
#include "tmux_session.h"

namespace k1::testing {

using bytes = std::vector<uint8_t>;

// A line of the receive menu, reached from its first item with Down.
struct receive_item {
  int downs;
  std::string label;  // as the file name prompt names it
};

inline const receive_item all_data_internal{0, "All Data Internal"};
inline const receive_item single_I_internal{1, "Single 'I' Internal"};
inline const receive_item single_i_internal{2, "Single 'i' Internal"};
inline const receive_item all_data_external{3, "All Data External"};
inline const receive_item single_I_external{4, "Single 'I' External"};
inline const receive_item single_i_external{5, "Single 'i' External"};
inline const receive_item multi_internal{6, "Multi Internal"};
inline const receive_item multi_external{7, "Multi External"};

class e2e_test : public ::testing::Test {
 protected:
  e2e_test();
  ~e2e_test() override;

  // Starts the emulated K1 with `k1_options` (unless it runs already),
  // then the program on it with `arguments` after --midi PATH, in this
  // test's directory; `environment` (NAME=VALUE words for sh) comes first.
  void start(const std::string& k1_options = "", const std::string& arguments = "",
             const std::string& environment = "");
  void start_k1(const std::string& k1_options = "");
  // Runs `command`, a line for sh, in this test's directory instead: the
  // program started some other way (built_program(), quoted with
  // shell_quoted). The K1 is not started.
  void start_command(const std::string& command);
  // As start(), the program run by sh after `before` (such as "trap ''
  // USR1" or "ulimit -f 1"), which then holds for it.
  void start_in_shell(const std::string& before, const std::string& k1_options = "");
  // Closes the terminal under the program, as closing its window does:
  // the session is gone, terminal() no more.
  void hang_up_terminal() { session_.reset(); }
  // Starts the program on another MIDI port, with no emulated K1.
  void start_on(const std::string& port, const std::string& arguments = "", const std::string& environment = "");

  tmux_session& terminal() { return *session_; }
  k1emu_process& k1() { return *k1_; }
  const std::filesystem::path& directory() const { return directory_; }

  void press(const std::vector<std::string>& keys) { session_->keys(keys); }
  void type(const std::string& text) { session_->text(text); }

  // Waits for a text to show (or to go); on failure the screen is reported.
  ::testing::AssertionResult shows(const std::string& text);
  ::testing::AssertionResult no_longer_shows(const std::string& text);
  ::testing::AssertionResult screen_becomes(const std::function<bool(const std::vector<std::string>&)>& test,
                                            const std::string& what);
  ::testing::AssertionResult at_main_menu();

  // From the main menu: receives a bank under `name` and waits for the
  // main menu to come back.
  ::testing::AssertionResult receive(const receive_item& item, const std::string& name);
  // From the main menu: opens the Send flow's list and chooses the file
  // shown as `name`, the `position`-th (1-based) in the sorted list.
  ::testing::AssertionResult choose_in_send_list(const std::string& name, int position = 1);

  // F10, then " Exit " chosen with Enter.
  void exit_through_dialog();
  // The program ended with `status` and left the terminal in its normal
  // line mode.
  ::testing::AssertionResult ended_with(int status);

  bytes file(const std::string& name) const;
  void write_file(const std::string& name, const bytes& content) const;
  // Temporary files a run must never leave behind.
  std::vector<std::string> leftovers() const;
  // A bank file as the program saves it, from a block fetched straight
  // from the running K1 while the program is not using it.
  bytes bank_file_from_k1(uint8_t memory, uint8_t bank_start);

 private:
  std::filesystem::path directory_;
  // The default catalogue, beside the test's directory rather than in it.
  std::filesystem::path data_home_;
  std::unique_ptr<scoped_data_home> data_home_set_;
  std::unique_ptr<k1emu_process> k1_;
  std::unique_ptr<tmux_session> session_;
};

// The part of a bank file that the K1 sent: from offset 8 up to and
// including the last F7.
bytes records_of(const bytes& bank_file);

}  // namespace k1::testing
