// Sending bank files from the Send flow and from the command line, and the
// K1's answers the user sees.
#include "e2e_fixture.h"

namespace k1::testing {
namespace {

using sending = e2e_test;

TEST_F(sending, a_single_bank_sent_to_the_cards_second_half_comes_back_from_there) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(receive(single_I_internal, "SOURCE"));
  // Taken before the send, to show later that the card's second half really changed.
  ASSERT_TRUE(receive(single_i_external, "BEFORE"));

  // The list is sorted: BEFORE.K1, SOURCE.K1.
  ASSERT_TRUE(choose_in_send_list("SOURCE.K1", 2));
  ASSERT_TRUE(shows("'e' Bank"));
  ASSERT_TRUE(shows("Single 'I' Bank"));
  // Three steps right from the first target reach the fourth, 'e', the card's second half.
  press({"Right", "Right", "Right", "Enter"});
  ASSERT_TRUE(shows("Write Successful..."));
  ASSERT_TRUE(receive(single_i_external, "AFTER"));
  exit_through_dialog();
  ASSERT_TRUE(ended_with(0));

  const bytes source = file("SOURCE.K1");
  const bytes before = file("BEFORE.K1");
  const bytes after = file("AFTER.K1");
  ASSERT_EQ(after.size(), 2826u);
  ASSERT_FALSE(records_of(source).empty());
  // Else the round trip would prove nothing.
  ASSERT_NE(records_of(before), records_of(source));
  EXPECT_EQ(records_of(after), records_of(source));
  // Bytes 6 and 7 of the header name the memory and the bank: 0x01 is the card, 0x20 its second
  // half.
  EXPECT_EQ(after[6], 0x01);
  EXPECT_EQ(after[7], 0x20);
}

TEST_F(sending, the_command_line_sends_what_it_finds_reports_what_it_does_not_and_offers_the_exit_dialog) {
  ASSERT_NO_FATAL_FAILURE(start_k1());
  // Read before the program starts, while the line to the K1 is free.
  const bytes internal_before = bank_file_from_k1(0x00, 0x00);
  // The card's first bank, marked for internal memory: the command line
  // sends a file exactly as stored.
  bytes card_bank = bank_file_from_k1(0x01, 0x00);
  ASSERT_EQ(card_bank.size(), 2826u);
  // If both banks were equal, the last comparison would pass with nothing sent.
  ASSERT_NE(records_of(card_bank), records_of(internal_before));
  // Byte 6 is the memory, so 0x00 turns the card's bank into one for internal memory; the records
  // stay the same.
  card_bank[6] = 0x00;
  write_file("a.k1", card_bank);

  // The file that exists comes first, so this run covers a send followed by a name that is not
  // found.
  ASSERT_NO_FATAL_FAILURE(start("", "S a.k1 missing.k1"));
  ASSERT_TRUE(shows("MISSING.K1 Not Found"));
  ASSERT_TRUE(shows("Exit to DOS"));
  // Right moves from Exit to Cancel, so Enter returns to the main menu instead of ending the
  // program.
  press({"Right", "Enter"});
  ASSERT_TRUE(at_main_menu());
  EXPECT_TRUE(shows("Write Successful..."));
  exit_through_dialog();
  ASSERT_TRUE(ended_with(0));

  // The K1 is asked again only after the program has ended and released the line.
  EXPECT_EQ(records_of(bank_file_from_k1(0x00, 0x00)), records_of(card_bank));
}

TEST_F(sending, a_write_protected_k1_says_so_after_a_send) {
  ASSERT_NO_FATAL_FAILURE(start_k1("protect"));
  write_file("PIANO.K1", bank_file_from_k1(0x00, 0x00));
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(choose_in_send_list("PIANO.K1"));
  ASSERT_TRUE(shows("'e' Bank"));
  // Enter alone takes the target selected at first, internal 'I', so the refusal comes from the
  // K1's own memory.
  press({"Enter"});
  EXPECT_TRUE(shows("K1 is Write Protected"));
  ASSERT_TRUE(at_main_menu());
  exit_through_dialog();
  EXPECT_TRUE(ended_with(0));
}

TEST_F(sending, without_a_ram_card_receiving_and_sending_external_say_so) {
  ASSERT_NO_FATAL_FAILURE(start_k1("nocard"));
  write_file("PIANO.K1", bank_file_from_k1(0x00, 0x00));
  ASSERT_NO_FATAL_FAILURE(start());

  // True here means the receive flow was gone through, not that a bank arrived; the messages and
  // the absent file show the failure.
  ASSERT_TRUE(receive(single_I_external, "CARD"));
  EXPECT_TRUE(shows("K1 not Responding..."));
  EXPECT_TRUE(shows("No RAM Card Installed."));
  EXPECT_FALSE(std::filesystem::exists(directory() / "CARD.K1"));

  ASSERT_TRUE(choose_in_send_list("PIANO.K1"));
  ASSERT_TRUE(shows("'E' Bank"));
  // Two steps right select 'E', the card's first half, which needs the card that is not there.
  press({"Right", "Right", "Enter"});
  EXPECT_TRUE(shows("No RAM Card Installed!"));
  ASSERT_TRUE(at_main_menu());
  exit_through_dialog();
  EXPECT_TRUE(ended_with(0));
}

}  // namespace
}  // namespace k1::testing
