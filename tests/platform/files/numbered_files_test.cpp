/*
 * Checks reading and writing through file numbers: a number is tied to a file by one of three
 * kinds of open and stays taken until it is closed. The tests put files in place through dir, work
 * on them through fs, and turn a refusal into a number with dos_number_of. Where bytes could have
 * changed, the file is read back through dir, so the check does not rest on fs alone.
 */
#include <gtest/gtest.h>

#include "files_fixture.h"

namespace k1::testing {
namespace {

// The byte at position n holds n - 1, so a read that starts one off shows in the values.
const std::vector<uint8_t> ten_bytes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

TEST_F(files_test, an_open_number_cannot_be_opened_again) {
  dir.write("a.k1", ten_bytes);
  dir.write("b.k1", std::string("b"));
  fs.open_input(1, "a.k1");
  // All three ways to open are refused with 55, even for the file the number already holds. The
  // length of 10 then shows that b.k1, one byte long, did not take its place.
  EXPECT_EQ(dos_number_of([&] { fs.open_input(1, "b.k1"); }), 55);
  EXPECT_EQ(dos_number_of([&] { fs.open_binary(1, "b.k1"); }), 55);
  EXPECT_EQ(dos_number_of([&] { fs.open_text(1, "a.k1"); }), 55);
  EXPECT_EQ(fs.length(1), 10u);  // still the first file
  fs.open_input(2, "b.k1");
  EXPECT_TRUE(fs.is_open(2));
}

TEST_F(files_test, closing_is_harmless_and_frees_the_number) {
  dir.write("a.k1", ten_bytes);
  fs.close(1);  // never opened
  fs.open_input(1, "a.k1");
  fs.close(1);
  fs.close(1);
  EXPECT_FALSE(fs.is_open(1));
  fs.open_binary(1, "a.k1");
  fs.open_text(2, "a.k1");
  fs.close_all();
  EXPECT_FALSE(fs.is_open(1));
  EXPECT_FALSE(fs.is_open(2));
  fs.open_input(1, "a.k1");
}

TEST_F(files_test, numbers_that_are_not_open_or_not_file_numbers_are_refused) {
  dir.write("a.k1", ten_bytes);
  EXPECT_EQ(dos_number_of([&] { fs.length(1); }), 52);
  EXPECT_EQ(dos_number_of([&] { fs.read_at(1, 1, 1); }), 52);
  EXPECT_EQ(dos_number_of([&] { fs.read_line(1); }), 52);
  EXPECT_EQ(dos_number_of([&] { fs.open_input(0, "a.k1"); }), 52);
  EXPECT_EQ(dos_number_of([&] { fs.open_input(256, "a.k1"); }), 52);
}

TEST_F(files_test, byte_positions_count_from_one_and_reads_stop_at_the_end) {
  dir.write("a.k1", ten_bytes);
  fs.open_input(1, "A.K1");
  EXPECT_EQ(fs.length(1), 10u);
  EXPECT_EQ(fs.read_at(1, 1, 3), (std::vector<uint8_t>{0, 1, 2}));
  EXPECT_EQ(fs.read_at(1, 10, 1), (std::vector<uint8_t>{9}));
  // Asks for 2826 bytes from position 8 of 10 and gets the last three; a start past the end gives
  // an empty result, not an error.
  EXPECT_EQ(fs.read_at(1, 8, 2826), (std::vector<uint8_t>{7, 8, 9}));
  EXPECT_TRUE(fs.read_at(1, 11, 1).empty());
  EXPECT_TRUE(fs.read_at(1, 1000, 8092).empty());
  EXPECT_EQ(dos_number_of([&] { fs.read_at(1, 0, 1); }), 63);
}

TEST_F(files_test, byte_access_writes_at_one_based_positions) {
  dir.write("a.k1", ten_bytes);
  fs.open_binary(1, "a.k1");
  fs.write_at(1, 1, {0xF0});
  // Position 8 is offset 7, so four bytes fill positions 8 to 11 and the file grows from 10 bytes
  // to 11.
  fs.write_at(1, 8, {0xAA, 0xBB, 0xCC, 0xDD});  // runs one past the end
  EXPECT_EQ(fs.read_at(1, 1, 20), (std::vector<uint8_t>{0xF0, 1, 2, 3, 4, 5, 6, 0xAA, 0xBB, 0xCC, 0xDD}));
  fs.close(1);
  EXPECT_EQ(dir.read("a.k1"), (std::vector<uint8_t>{0xF0, 1, 2, 3, 4, 5, 6, 0xAA, 0xBB, 0xCC, 0xDD}));
}

TEST_F(files_test, files_opened_for_reading_refuse_writes) {
  dir.write("a.k1", ten_bytes);
  fs.open_input(1, "a.k1");
  fs.open_text(2, "a.k1");
  EXPECT_EQ(dos_number_of([&] { fs.write_at(1, 1, {0xFF}); }), 54);
  EXPECT_EQ(dos_number_of([&] { fs.write_at(2, 1, {0xFF}); }), 54);
  fs.close_all();
  EXPECT_EQ(dir.read("a.k1"), ten_bytes);
}

TEST_F(files_test, a_read_only_file_opens_for_byte_access_but_keeps_its_bytes) {
  const auto path = dir.write("a.k1", ten_bytes);
  // Destroyed before the fixture's dir, so write access is back by the time the temporary
  // directory goes away.
  write_protect guard(path);
  if (!guard.holds()) GTEST_SKIP() << "this system lets every write through";
  fs.open_binary(1, "a.k1");
  EXPECT_EQ(fs.read_at(1, 1, 2), (std::vector<uint8_t>{0, 1}));
  EXPECT_EQ(dos_number_of([&] { fs.write_at(1, 1, {0xFF}); }), 70);
  fs.close(1);
  EXPECT_EQ(dir.read("a.k1"), ten_bytes);
}

struct text_case {
  const char* name;
  std::string content;
  std::vector<std::string> lines;
};

TEST_F(files_test, text_lines_come_without_their_line_ends) {
  const std::string long_line(65535, 'L');  // its CR ends one read-ahead, its LF starts the next
  const text_case cases[] = {
      {"CRLF", "one\r\ntwo\r\n", {"one", "two"}},
      {"LF", "one\ntwo\n", {"one", "two"}},
      {"mixed, last line without end", "one\r\ntwo\nthree", {"one", "two", "three"}},
      {"empty lines", "\r\n\nx\r\n", {"", "", "x"}},
      {"CR inside a line stays", "a\rb\n", {"a\rb"}},
      {"empty file", "", {}},
      {"line across the read-ahead", long_line + "\r\nnext", {long_line, "next"}},
  };
  for (const auto& c : cases) {
    dir.write("t.txt", c.content);
    fs.open_text(1, "t.txt");
    // The loop takes at most one line more than expected, so an at_end that never turns true gives
    // a failed comparison instead of an endless loop.
    std::vector<std::string> got;
    while (!fs.at_end(1) && got.size() <= c.lines.size()) got.push_back(fs.read_line(1));
    EXPECT_EQ(got, c.lines) << c.name;
    EXPECT_TRUE(fs.at_end(1)) << c.name;
    EXPECT_EQ(dos_number_of([&] { fs.read_line(1); }), 62) << c.name;
    fs.close(1);
  }
}

TEST_F(files_test, a_fifo_named_like_a_bank_is_refused_without_waiting) {
  // Nobody has the pipe open for writing, so a plain blocking open for reading would hang the test
  // here.
  ASSERT_EQ(::mkfifo((dir.path() / "pipe.k1").c_str(), 0644), 0);
  EXPECT_EQ(dos_number_of([&] { fs.open_input(1, "pipe.k1"); }), 75);
  EXPECT_FALSE(fs.is_open(1));
}

}  // namespace
}  // namespace k1::testing
