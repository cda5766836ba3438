#include "e2e_fixture.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

namespace k1::testing {
namespace {

// Cuts terminal settings such as "-icanon echo;" into "-icanon" and "echo". The dash stays on, so
// a setting that is off does not equal its bare name in has_word().
std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ' ' || c == ';' || c == '\n' || c == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

bool has_word(const std::vector<std::string>& words, const std::string& w) {
  return std::find(words.begin(), words.end(), w) != words.end();
}

}  // namespace

e2e_test::e2e_test() {
  std::string pattern = (std::filesystem::temp_directory_path() / "k1e2e-run-XXXXXX").string();
  if (mkdtemp(pattern.data()) != nullptr) directory_ = pattern;
  std::string data = (std::filesystem::temp_directory_path() / "k1e2e-data-XXXXXX").string();
  if (mkdtemp(data.data()) != nullptr) data_home_ = data;
  data_home_set_ = std::make_unique<scoped_data_home>(data_home_);
}

e2e_test::~e2e_test() {
  // The program first, so it never sees its K1 go away.
  session_.reset();
  k1_.reset();
  std::error_code ec;
  if (!directory_.empty()) std::filesystem::remove_all(directory_, ec);
  data_home_set_.reset();
  if (!data_home_.empty()) std::filesystem::remove_all(data_home_, ec);
}

void e2e_test::start_k1(const std::string& k1_options) {
  k1_ = std::make_unique<k1emu_process>(k1_options);
  ASSERT_FALSE(k1_->device().empty()) << "the emulated K1 did not come up";
}

void e2e_test::start(const std::string& k1_options, const std::string& arguments, const std::string& environment) {
  ASSERT_FALSE(directory_.empty()) << "no scratch directory";
  if (!k1_) {
    // An ASSERT_ leaves just the function it stands in, so without this wrapper a K1 that failed
    // to start would still be used below. A K1 already running is kept, and k1_options then has no
    // effect.
    ASSERT_NO_FATAL_FAILURE(start_k1(k1_options));
  }
  start_on(k1_->device(), arguments, environment);
}

void e2e_test::start_on(const std::string& port, const std::string& arguments, const std::string& environment) {
  ASSERT_FALSE(directory_.empty()) << "no scratch directory";
  // Program and port are quoted, but environment and arguments go in bare so that sh splits them:
  // arguments "S A.K1" become two words, and environment "X=1" is set by env ahead of the program.
  std::string command = shell_quoted(built_program().string()) + " --midi " + shell_quoted(port);
  if (!environment.empty()) command = "env " + environment + " " + command;
  if (!arguments.empty()) command += " " + arguments;
  session_ = std::make_unique<tmux_session>(command, directory_);
}

void e2e_test::start_in_shell(const std::string& before, const std::string& k1_options) {
  ASSERT_FALSE(directory_.empty()) << "no scratch directory";
  if (!k1_) {
    ASSERT_NO_FATAL_FAILURE(start_k1(k1_options));
  }
  // exec puts the program in the shell's place, so it keeps the ignored signals and limits set by
  // `before`, and the exit status is its own. The whole script is quoted again below, as one
  // argument of sh -c.
  const std::string script =
      before + "; exec " + shell_quoted(built_program().string()) + " --midi " + shell_quoted(k1_->device());
  session_ = std::make_unique<tmux_session>("sh -c " + shell_quoted(script), directory_);
}

void e2e_test::start_command(const std::string& command) {
  ASSERT_FALSE(directory_.empty()) << "no scratch directory";
  session_ = std::make_unique<tmux_session>(command, directory_);
}

::testing::AssertionResult e2e_test::shows(const std::string& text) {
  if (session_->wait_for(text)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << text << "\" never showed; the screen:\n" << session_->screen_text();
}

::testing::AssertionResult e2e_test::no_longer_shows(const std::string& text) {
  if (session_->wait_gone(text)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << text << "\" stayed; the screen:\n" << session_->screen_text();
}

::testing::AssertionResult e2e_test::screen_becomes(const std::function<bool(const std::vector<std::string>&)>& test,
                                                    const std::string& what) {
  if (session_->wait_until(test)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the screen never showed " << what << ":\n" << session_->screen_text();
}

::testing::AssertionResult e2e_test::at_main_menu() {
  if (auto r = shows("Main Menu"); !r) return r;
  return shows("   Directory        Send         Receive");
}

::testing::AssertionResult e2e_test::receive(const receive_item& item, const std::string& name) {
  if (auto r = at_main_menu(); !r) return r;
  press({"R", "Enter"});
  if (auto r = shows("Quit Receive"); !r) return r;
  // The old menu must be gone before Down is pressed, or the keys could move the wrong light bar.
  // From the first item, six Downs reach Multi Internal.
  if (auto r = no_longer_shows("Main Menu"); !r) return r;
  for (int i = 0; i < item.downs; ++i) press({"Down"});
  press({"Enter"});
  if (auto r = shows("Enter " + item.label + " File Name :"); !r) return r;
  type(name);
  press({"Enter"});
  return at_main_menu();
}

::testing::AssertionResult e2e_test::choose_in_send_list(const std::string& name, int position) {
  if (auto r = at_main_menu(); !r) return r;
  press({"S", "Enter"});
  if (auto r = no_longer_shows("Main Menu"); !r) return r;
  if (auto r = shows(name); !r) return r;
  // The list opens on its first file, so position 1 needs no Down and position 3 needs two.
  for (int i = 1; i < position; ++i) press({"Down"});
  press({"Enter"});
  return ::testing::AssertionSuccess();
}

void e2e_test::exit_through_dialog() {
  press({"F10"});
  if (!session_->wait_for("Exit to DOS")) {
    ADD_FAILURE() << "no exit dialog; the screen:\n" << session_->screen_text();
    return;
  }
  press({"Enter"});
}

::testing::AssertionResult e2e_test::ended_with(int status) {
  const std::optional<int> ended = session_->wait_exit();
  if (!ended)
    return ::testing::AssertionFailure() << "the program did not end; the screen:\n" << session_->screen_text();
  if (*ended != status) return ::testing::AssertionFailure() << "exit status " << *ended << ", not " << status;
  const std::vector<std::string> mode = words_of(session_->terminal_mode_after_exit());
  for (const char* w : {"icanon", "echo", "icrnl", "isig"}) {
    if (!has_word(mode, w)) {
      return ::testing::AssertionFailure() << "the terminal was left without " << w << ":\n"
                                           << session_->terminal_mode_after_exit();
    }
  }
  return ::testing::AssertionSuccess();
}

bytes e2e_test::file(const std::string& name) const {
  std::ifstream in(directory_ / name, std::ios::binary);
  return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void e2e_test::write_file(const std::string& name, const bytes& content) const {
  std::ofstream out(directory_ / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
}

std::vector<std::string> e2e_test::leftovers() const {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(directory_)) {
    const std::string name = entry.path().filename().string();
    if (name == "K1FILES.$$$" || (name.front() == '.' && name.find(".k1save-") != std::string::npos)) {
      found.push_back(name);
    }
  }
  return found;
}

bytes e2e_test::bank_file_from_k1(uint8_t memory, uint8_t bank_start) {
  if (!k1_) return {};
  bytes dump = k1_->fetch_block(memory, bank_start);
  // The program's files carry one byte after the F7.
  if (!dump.empty()) dump.push_back(0x00);
  return dump;
}

bytes records_of(const bytes& bank_file) {
  const auto last_end = std::find(bank_file.rbegin(), bank_file.rend(), uint8_t(0xF7));
  if (bank_file.size() < 9 || last_end == bank_file.rend()) return {};
  // base() points just past the F7, so the F7 is included: in a Multi file of 2442 bytes it stands
  // at 2440, and offsets 8 to 2440 give 2433 bytes, 32 records of 76 and the F7.
  const auto end = last_end.base();
  return bytes(bank_file.begin() + 8, end);
}

}  // namespace k1::testing
