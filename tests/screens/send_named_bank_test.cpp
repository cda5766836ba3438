// A bank file sent from outside the Send flow's list: the flow's answer
// comes back to the caller, and the windows its screens opened are closed,
// so the caller's screen is its own again.
#include "screens/send_named_bank.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "screens/bank_check.h"
#include "screens/send_screens.h"
#include "shell/screen.h"

namespace k1::testing {
namespace {

struct named_send_case {
  const char* name;
  bool with_card;
  std::vector<uint8_t> file;  // BANK.K1; none when empty
  k1_message answer;          // a bottom row of 0: the flow leaves the row as it was
};

void PrintTo(const named_send_case& c, std::ostream* out) { *out << c.name; }

class named_send : public ::testing::TestWithParam<named_send_case> {};

TEST_P(named_send, returns_the_answer_and_closes_the_flows_windows) {
  const named_send_case& c = GetParam();
  program_harness h{harness_options{.card = c.with_card}};
  h.prepare();
  if (!c.file.empty()) h.tm.dir.write("BANK.K1", c.file);
  h.enter();  // the target menu's first choice, the file's own bank
  k1_message said;
  h.run([&](program& p) { said = send_named_bank_file(p, "BANK.K1"); });
  EXPECT_EQ(said.text, c.answer.text);
  if (c.answer.bottom_row != 0) {
    EXPECT_EQ(said.bottom_row, c.answer.bottom_row);
  }
  EXPECT_EQ(h.p.st.message_text, "") << "the answer is the caller's, not the next screen's";
  for (const int16_t w : {file_list_window, message_window, bottom_window})
    EXPECT_FALSE(h.p.kit.is_open(w)) << "window " << w;
}

INSTANTIATE_TEST_SUITE_P(
    cases, named_send,
    ::testing::Values(named_send_case{"a_bank_sent", true, single_file(0x00, 0x00), {"    Write Successful...", 17}},
                      named_send_case{"no_bank",
                                      true,
                                      {'n', 'o', 't', ' ', 'a', ' ', 'b', 'a', 'n', 'k'},
                                      {not_a_bank_file_message("BANK.K1"), 0}},
                      named_send_case{"no_interface",
                                      false,
                                      single_file(0x00, 0x00),
                                      {"      MPU co-processor            NOT FOUND", 18}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace k1::testing
