// The patch library's browser in a real terminal: search, mark, build a
// bank, send it to the emulated K1 and read it back from the K1.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "k1emu_process.h"
#include "tmux_session.h"

namespace k1::testing {
namespace {

namespace fs = std::filesystem;
using bytes = std::vector<uint8_t>;

// A patch record of `size` bytes: the name cut or padded to 10, filler kept to 7 bits as MIDI data
// must be, and a checksum. For size 88 that is 10, 77 and 1; with seed 1 the first filler byte is
// (10 * 5 + 11) & 0x7F = 61.
bytes record(const std::string& name, size_t size, int seed) {
  std::string padded = name;
  padded.resize(10, ' ');
  bytes r(padded.begin(), padded.end());
  while (r.size() < size - 1) r.push_back(uint8_t((r.size() * 5 + size_t(seed) * 11) & 0x7F));
  // The checksum starts from A5, adds each byte before it and keeps the low 7 bits.
  unsigned sum = 0xA5;
  for (uint8_t b : r) sum += b;
  r.push_back(uint8_t(sum & 0x7F));
  return r;
}

// A Single bank 'I' or a Multi bank of "PREFIX 1" .. "PREFIX 32".
bytes bank(const std::string& prefix, bool multi, int seed) {
  bytes b = {0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, 0x00, uint8_t(multi ? 0x40 : 0x00)};
  for (int i = 0; i < 32; ++i) {
    // Number i + 1 gets seed + i, so from seed 1 "Piano n" is built with seed n, which the test
    // relies on for its expected bank.
    const bytes r = record(prefix + " " + std::to_string(i + 1), multi ? 76 : 88, seed + i);
    b.insert(b.end(), r.begin(), r.end());
  }
  b.push_back(0xF7);
  b.push_back(0x00);
  return b;
}

class library_browser_e2e : public ::testing::Test {
 protected:
  library_browser_e2e() {
    std::string pattern = (fs::temp_directory_path() / "k1e2e-library-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) dir = pattern;
  }
  ~library_browser_e2e() override {
    // The program must let go of the K1 and the catalogue before either is taken away.
    session.reset();
    k1.reset();
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }

  void write(const std::string& name, const bytes& content) const {
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // program is run on it.
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
  }
  bytes read(const std::string& name) const {
    std::ifstream in(dir / name, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string library_words() const {
    return shell_quoted(built_program().string()) + " library --library " + shell_quoted((dir / "lib.sqlite").string());
  }

  ::testing::AssertionResult shows(const std::string& text) {
    if (session->wait_for(text)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << text << "\" never showed; the screen:\n" << session->screen_text();
  }

  fs::path dir;
  std::unique_ptr<k1emu_process> k1;
  std::unique_ptr<tmux_session> session;
};

TEST_F(library_browser_e2e, search_mark_build_and_send_a_bank_the_k1_then_holds) {
  ASSERT_FALSE(dir.empty());
  write("PIANOS.K1", bank("Piano", false, 1));
  write("MULTIS.K1", bank("Multi", true, 300));
  ASSERT_EQ(std::system((library_words() + " add " + shell_quoted((dir / "PIANOS.K1").string()) + " " +
                         shell_quoted((dir / "MULTIS.K1").string()) + " > /dev/null")
                            .c_str()),
            0);
  k1 = std::make_unique<k1emu_process>();
  ASSERT_FALSE(k1->device().empty());
  session = std::make_unique<tmux_session>(library_words() + " --midi " + shell_quoted(k1->device()), dir);

  ASSERT_TRUE(shows("64 of 64 patches"));
  ASSERT_TRUE(shows("F1 Keys  Ins Mark  F2 Build  F3 Send"));
  session->text("piano 12");
  ASSERT_TRUE(shows("1 of 64 patches"));
  session->keys({"BSpace", "BSpace"});
  ASSERT_TRUE(shows("32 of 64 patches"));
  session->keys({"F2"});
  ASSERT_TRUE(shows("Mark 32 patches first!"));
  // The light bar stayed on Piano 2 while the search widened: back to the top.
  session->keys({"Home"});
  for (int i = 0; i < 32; ++i) session->keys({"IC"});
  ASSERT_TRUE(shows("Marked: 32 Singles"));
  session->keys({"F2"});
  ASSERT_TRUE(shows("Enter Bank File Name :"));
  session->text("e2e");
  session->keys({"Enter"});
  ASSERT_TRUE(shows("e2e.K1 Saved"));

  // The browser lists Piano 1, 10, 11, ... 19, 2, 20, ...: the bank's order.
  std::vector<int> order;
  for (int n = 1; n <= 32; ++n) order.push_back(n);
  std::sort(order.begin(), order.end(), [](int a, int b) { return std::to_string(a) < std::to_string(b); });
  bytes expected = {0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, 0x00, 0x00};
  for (int n : order) {
    const bytes r = record("Piano " + std::to_string(n), 88, n);
    expected.insert(expected.end(), r.begin(), r.end());
  }
  expected.push_back(0xF7);
  expected.push_back(0x00);
  EXPECT_EQ(read("e2e.K1"), expected);

  session->keys({"F3"});
  ASSERT_TRUE(shows("Send Data"));
  ASSERT_TRUE(shows("File: e2e.K1"));
  session->keys({"Enter"});
  ASSERT_TRUE(shows("Write Successful"));
  ASSERT_TRUE(shows("Marked: 32 Singles"));
  session->keys({"F10"});
  // 32 marks: leaving is asked first.
  ASSERT_TRUE(shows("Leave and drop the marks? (Y/N)"));
  session->text("Y");
  session->keys({"Enter"});
  const std::optional<int> ended = session->wait_exit();
  ASSERT_TRUE(ended.has_value()) << session->screen_text();
  EXPECT_EQ(*ended, 0);
  const std::string mode = session->terminal_mode_after_exit();
  EXPECT_NE(mode.find(" icanon"), std::string::npos) << mode;
  EXPECT_NE(mode.find(" echo"), std::string::npos) << mode;

  // Read back from the K1 once the program has let go of the line.
  const bytes dump = k1->fetch_block(0x00, 0x00);
  ASSERT_EQ(dump.size(), 2825u);
  EXPECT_EQ(bytes(dump.begin() + 8, dump.end() - 1), bytes(expected.begin() + 8, expected.end() - 2));
}

// Enter plays Piano 13 in I:B-2 on channel 9; leaving gives the slot its
// own patch back, so the K1 ends as it began.
TEST_F(library_browser_e2e, enter_auditions_the_patch_where_asked_and_leaving_restores_the_slot) {
  ASSERT_FALSE(dir.empty());
  write("PIANOS.K1", bank("Piano", false, 1));
  ASSERT_EQ(
      std::system((library_words() + " add " + shell_quoted((dir / "PIANOS.K1").string()) + " > /dev/null").c_str()),
      0);
  k1 = std::make_unique<k1emu_process>();
  ASSERT_FALSE(k1->device().empty());
  const bytes before = k1->fetch_block(0x00, 0x00);
  ASSERT_EQ(before.size(), 2825u);
  session = std::make_unique<tmux_session>(
      library_words() + " --at I:B-2 --channel 9 --midi " + shell_quoted(k1->device()), dir);
  ASSERT_TRUE(shows("32 of 32 patches"));
  // Every word anywhere: Piano 13, 23, 3, 30, 31 and 32, by name.
  session->text("piano 3");
  ASSERT_TRUE(shows("6 of 32 patches"));
  session->keys({"Enter"});
  ASSERT_TRUE(shows("Piano 13 in I:B-2 played"));
  const bytes played = {0xC8, 9, 0x98, 60, 100, 0x98, 64, 100, 0x98, 67, 100, 0x88, 60, 0, 0x88, 64, 0, 0x88, 67, 0};
  // The K1 reads the last bytes a moment after the screen says so.
  for (int tries = 0; tries < 500 && k1->channel_bytes().size() < played.size(); ++tries) usleep(20000);
  EXPECT_EQ(k1->channel_bytes(), played);
  session->keys({"F10"});
  const std::optional<int> ended = session->wait_exit();
  ASSERT_TRUE(ended.has_value()) << session->screen_text();
  EXPECT_EQ(*ended, 0);
  EXPECT_EQ(k1->fetch_block(0x00, 0x00), before);
}

// A group in an order of its own becomes a bank; the K1 holds it so.
TEST_F(library_browser_e2e, a_group_built_into_a_bank_goes_to_the_k1_in_its_order) {
  ASSERT_FALSE(dir.empty());
  write("PIANOS.K1", bank("Piano", false, 1));
  const std::string quiet = " > /dev/null";
  ASSERT_EQ(std::system((library_words() + " add " + shell_quoted((dir / "PIANOS.K1").string()) + quiet).c_str()), 0);
  // Piano 32 down to Piano 1: ids 32 to 1.
  std::string ids;
  for (int id = 32; id >= 1; --id) ids += " " + std::to_string(id);
  ASSERT_EQ(std::system((library_words() + " group gig" + ids + quiet).c_str()), 0);
  const std::string out = shell_quoted((dir / "GIG.K1").string());
  ASSERT_EQ(std::system((library_words() + " build " + out + " --group gig" + quiet).c_str()), 0);

  bytes expected = {0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, 0x00, 0x00};
  for (int n = 32; n >= 1; --n) {
    const bytes r = record("Piano " + std::to_string(n), 88, n);
    expected.insert(expected.end(), r.begin(), r.end());
  }
  expected.push_back(0xF7);
  expected.push_back(0x00);
  EXPECT_EQ(read("GIG.K1"), expected);

  k1 = std::make_unique<k1emu_process>();
  ASSERT_FALSE(k1->device().empty());
  ASSERT_EQ(std::system((shell_quoted(built_program().string()) + " send " + out + " --quiet --no-backup --midi " +
                         shell_quoted(k1->device()) + quiet)
                            .c_str()),
            0);
  const bytes dump = k1->fetch_block(0x00, 0x00);
  ASSERT_EQ(dump.size(), 2825u);
  EXPECT_EQ(bytes(dump.begin() + 8, dump.end() - 1), bytes(expected.begin() + 8, expected.end() - 2));
}

// An empty catalogue file must be refused with status 1, the terminal left in line mode and the
// file still empty, not made into a new catalogue.
TEST_F(library_browser_e2e, a_refused_catalogue_is_one_line_and_the_terminal_is_never_taken) {
  ASSERT_FALSE(dir.empty());
  write("lib.sqlite", bytes{});
  session = std::make_unique<tmux_session>(library_words(), dir);
  ASSERT_TRUE(shows("lib.sqlite: is an empty file, not a"));
  EXPECT_EQ(session->wait_exit(), std::optional<int>(1));
  EXPECT_NE(session->terminal_mode_after_exit().find(" icanon"), std::string::npos);
  EXPECT_EQ(read("lib.sqlite"), bytes{});
}

}  // namespace
}  // namespace k1::testing
