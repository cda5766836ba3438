#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "exchange/bank_file.h"
#include "exchange/bank_kinds.h"
#include "harness/program_harness.h"
#include "listing/error_handler.h"
#include "screens/receive_menu.h"

namespace k1::testing {
namespace {

namespace fs = std::filesystem;

// The label inside has to match the transfer_label that SetUp() stores, since the prompt is built
// from it.
const std::string name_prompt = "  Enter Single 'I' Internal File Name :";

// The name is the one found on disk, which can differ in case from the typed one. Around it the
// fixed text takes 49 characters, so PIANO.K1 makes a question of 57.
std::string question(const std::string& name) {
  return "  " + name + " already exists on file... Overwrite it? (Y/N) ";
}

class file_name_entry_test : public ::testing::Test {
 protected:
  void SetUp() override { h.prepare(); }

  // File name entry as the receive menu leaves it: window 3 open, the
  // kind of a Single bank chosen.
  void run_entry() {
    h.run([this](program& p) {
      p.kit.open_window(1, 19, 80, 25, 137, 49, "", p.st.menu_save_area, 3);
      file_name_entry(p, bank_kinds[1]);  // Single 'I' Internal
      returned = true;
    });
  }
  std::set<std::string> files_in_dir() const {
    const std::vector<std::string> names = h.tm.dir.names();
    return {names.begin(), names.end()};
  }
  size_t messages_to_k1() { return h.k1()->received_messages().size(); }

  program_harness h;
  bool returned = false;
};

struct name_case {
  const char* typed;
  const char* saved;
};

class name_rule_test : public file_name_entry_test, public ::testing::WithParamInterface<name_case> {};

TEST_P(name_rule_test, saves_under_the_completed_name) {
  // Cleared first, so that finding it set afterwards proves the save did it.
  h.p.st.list_stale_flag = false_flag;
  h.type(GetParam().typed).enter();
  run_entry();
  EXPECT_TRUE(returned);
  EXPECT_EQ(h.p.st.current_file_name, GetParam().saved);
  EXPECT_EQ(files_in_dir(), std::set<std::string>{GetParam().saved});
  EXPECT_EQ(h.tm.dir.read(GetParam().saved).size(), size_t(single_file_length));
  EXPECT_TRUE(is_set(h.p.st.list_stale_flag));
  EXPECT_EQ(h.p.st.message_text, "");
}

INSTANTIATE_TEST_SUITE_P(names, name_rule_test,
                         ::testing::Values(name_case{"PIANO", "PIANO.K1"}, name_case{"piano", "piano.K1"},
                                           name_case{"ABCDEFGHIJ", "ABCDEFG.K1"}, name_case{"MYBANKS1", "MYBANKS.K1"},
                                           name_case{"SEVEN77", "SEVEN77.K1"}, name_case{"PIANO.SYX", "PIANO.SYX"},
                                           name_case{"a.long.bank.name", "a.long.bank.name"}));

TEST_F(file_name_entry_test, shows_the_prompt_with_the_label_and_the_cursor_after_it) {
  h.check([&] {
    EXPECT_EQ(h.text(22, 2, int(name_prompt.size())), name_prompt);
    EXPECT_EQ(h.p.m.screen.cursor_row(), 22);
    // The prompt is 39 characters from column 2, so it ends in column 40; one blank follows and
    // the cursor stands in column 42.
    EXPECT_EQ(h.p.m.screen.cursor_column(), int(name_prompt.size()) + 3);
  });
  h.enter();
  run_entry();
  EXPECT_TRUE(returned);
}

TEST_F(file_name_entry_test, an_empty_name_ends_the_pass_before_any_midi_traffic) {
  h.p.st.list_stale_flag = false_flag;
  // Counted before the entry so that the comparison covers just the traffic of this pass.
  const size_t before = messages_to_k1();
  h.enter();
  run_entry();
  EXPECT_TRUE(returned);
  EXPECT_EQ(messages_to_k1(), before);
  EXPECT_TRUE(files_in_dir().empty());
  EXPECT_FALSE(h.p.kit.is_open(3));
  EXPECT_FALSE(is_set(h.p.st.list_stale_flag));
}

enum class after_answer { replaced, name_asked, question_again };

struct answer_case {
  // Becomes the test's name, which may not be empty or repeated; that is why the empty reply needs
  // a word of its own.
  const char* name;
  const char* reply;
  after_answer then;
};

class overwrite_answer_test : public file_name_entry_test, public ::testing::WithParamInterface<answer_case> {};

TEST_P(overwrite_answer_test, only_the_exact_answers_count) {
  const answer_case& c = GetParam();
  h.tm.dir.write("PIANO.K1", "old bank");
  h.type("PIANO").enter();
  h.check([&] {
    EXPECT_EQ(h.text(22, 2, int(question("PIANO.K1").size())), question("PIANO.K1"));
    EXPECT_EQ(h.p.m.screen.cursor_column(), std::min(int(question("PIANO.K1").size()) + 3, 79));
  });
  h.type(c.reply).enter();
  h.check([&] {
    switch (c.then) {
      case after_answer::replaced: EXPECT_EQ(h.tm.dir.read("PIANO.K1").size(), size_t(single_file_length)); break;
      case after_answer::name_asked:
        EXPECT_EQ(h.text(22, 2, int(name_prompt.size())), name_prompt);
        EXPECT_EQ(h.tm.dir.read("PIANO.K1").size(), 8u);
        break;
      case after_answer::question_again:
        EXPECT_EQ(h.text(22, 2, int(question("PIANO.K1").size())), question("PIANO.K1"));
        // The earlier reply went with the old question.
        EXPECT_EQ(h.text(22, 2 + int(question("PIANO.K1").size()), 4), "    ");
        EXPECT_EQ(h.tm.dir.read("PIANO.K1").size(), 8u);
        break;
    }
  });
  run_entry();
  EXPECT_EQ(returned, c.then == after_answer::replaced);
  EXPECT_EQ(messages_to_k1() > 0, c.then == after_answer::replaced);
}

INSTANTIATE_TEST_SUITE_P(answers, overwrite_answer_test,
                         ::testing::Values(answer_case{"Y", "Y", after_answer::replaced},
                                           answer_case{"y", "y", after_answer::replaced},
                                           answer_case{"N", "N", after_answer::name_asked},
                                           answer_case{"n", "n", after_answer::name_asked},
                                           answer_case{"yes", "yes", after_answer::question_again},
                                           answer_case{"empty", "", after_answer::question_again},
                                           answer_case{"x", "x", after_answer::question_again}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(file_name_entry_test, no_then_a_new_name_saves_under_the_new_one) {
  h.tm.dir.write("PIANO.K1", "old bank");
  // The refusal leads back to the name prompt, and organ.K1 is not on disk, so its name brings no
  // second question.
  h.type("PIANO").enter().type("n").enter().type("organ").enter();
  run_entry();
  EXPECT_TRUE(returned);
  EXPECT_EQ(h.tm.dir.read("PIANO.K1").size(), 8u);
  EXPECT_EQ(h.tm.dir.read("organ.K1").size(), size_t(single_file_length));
}

// The typed name is completed to PIANO.K1 before the search, which ignores case. The spelling on
// disk then becomes the current file name; saving under the typed one would leave two files on a
// disk that tells case apart.
TEST_F(file_name_entry_test, a_file_differing_only_in_case_is_named_in_the_question_and_replaced) {
  h.tm.dir.write("piano.k1", "old bank");
  h.type("PIANO").enter();
  h.check([&] { EXPECT_EQ(h.text(22, 2, int(question("piano.k1").size())), question("piano.k1")); });
  h.type("y").enter();
  run_entry();
  EXPECT_TRUE(returned);
  EXPECT_EQ(h.p.st.current_file_name, "piano.k1");
  EXPECT_EQ(files_in_dir(), std::set<std::string>{"piano.k1"});
  EXPECT_EQ(h.tm.dir.read("piano.k1").size(), size_t(single_file_length));
}

// The search covers the last part of the path: the directory stays as typed and the file's own
// spelling replaces PIANO.K1.
TEST_F(file_name_entry_test, a_case_variant_in_a_subdirectory_keeps_the_typed_directory) {
  fs::create_directory(h.tm.dir.path() / "banks");
  h.tm.dir.write("banks/Piano.K1", "old bank");
  h.type("banks/PIANO.K1").enter();
  h.check([&] { EXPECT_EQ(h.text(22, 2, int(question("banks/Piano.K1").size())), question("banks/Piano.K1")); });
  h.type("Y").enter();
  run_entry();
  EXPECT_EQ(h.tm.dir.read("banks/Piano.K1").size(), size_t(single_file_length));
}

TEST_F(file_name_entry_test, a_name_too_long_for_the_row_keeps_the_entry_inside_the_window) {
  // These 34 characters make a question of 83, which would put the cursor in column 86. It is held
  // at 79, inside the 80-column window, and the answer must still be read there.
  const std::string name = "a-rather-long-bank-name-for-k1.syx";
  h.tm.dir.write(name, "old bank");
  h.type(name).enter();
  h.check([&] {
    EXPECT_EQ(h.p.m.screen.cursor_row(), 22);
    EXPECT_EQ(h.p.m.screen.cursor_column(), 79);
  });
  h.type("y").enter();
  run_entry();
  EXPECT_TRUE(returned);
  EXPECT_EQ(h.tm.dir.read(name).size(), size_t(single_file_length));
}

}  // namespace
}  // namespace k1::testing
