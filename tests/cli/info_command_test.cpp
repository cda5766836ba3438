// k1tonquill info: the kind of bank and every patch in the viewer's order,
// as text and as JSON.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli_fixture.h"
#include "support/factory_banks.h"

namespace k1 {
namespace {

using nlohmann::json;
using testing::factory_all_data_file;
using testing::factory_bank_file;
using testing::record_offset_in_file;

// Runs info on banks built from factory data and checks the JSON form, the text form, the exit
// status and the error line. Patches come out block by block, 32 to a block, columns A to D with
// rows 1 to 8 in each, so a position in the output fixes a slot. A record with a wrong checksum is
// still listed but turns the status to 1, while a file that is no bank leaves standard output
// empty.
struct info_command : testing::cli_fixture {};

TEST_F(info_command, json_names_every_patch_of_an_all_data_bank_in_the_viewers_order) {
  write("Factory.K1", factory_all_data_file(0));
  const testing::command_result r = run({"info", "Factory.K1", "--json"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const json j = json::parse(r.out);
  EXPECT_EQ(j["schema"], 1);
  EXPECT_EQ(j["file"], "Factory.K1");
  EXPECT_EQ(j["kind"], "all-data");
  EXPECT_EQ(j["memory"], "internal");
  EXPECT_EQ(j["banks"], json({"I", "i", "M"}));
  const json& p = j["patches"];
  ASSERT_EQ(p.size(), 96u);
  // Column A holds the first eight records, top to bottom.
  EXPECT_EQ(p[0], json({{"bank", "I"}, {"slot", "A-1"}, {"name", "Warm Pad"}, {"checksum_ok", true}}));
  EXPECT_EQ(p[1]["name"], "Brass Sect");
  EXPECT_EQ(p[7]["slot"], "A-8");
  // Index n is block n / 32, column (n % 32) / 8, row n % 8 + 1: 8 gives B-1 of bank I, 95 gives
  // D-8 of bank M.
  EXPECT_EQ(p[8]["slot"], "B-1");
  EXPECT_EQ(p[8]["name"], "Choir Aahs");
  EXPECT_EQ(p[31]["slot"], "D-8");
  EXPECT_EQ(p[31]["name"], "Drum Kit");
  EXPECT_EQ(p[32]["bank"], "i");
  EXPECT_EQ(p[32]["name"], "Soft Pad");
  EXPECT_EQ(p[64]["bank"], "M");
  EXPECT_EQ(p[64]["name"], "Pad+Bell");
  EXPECT_EQ(p[95]["slot"], "D-8");
  EXPECT_EQ(p[95]["name"], "Finale");
  for (const json& patch : p) EXPECT_TRUE(patch["checksum_ok"].get<bool>()) << patch;
}

TEST_F(info_command, json_of_single_and_multi_banks_names_their_one_bank_and_memory) {
  struct row {
    uint8_t memory, bank;
    const char* kind;
    const char* memory_word;
    const char* letter;
  };
  // A Multi bank is M in both memories, so the memory word alone tells those two rows apart; a
  // Single bank changes its letter with the memory.
  for (const row& r : {row{0, 0x00, "single", "internal", "I"}, row{0, 0x20, "single", "internal", "i"},
                       row{1, 0x00, "single", "external", "E"}, row{1, 0x20, "single", "external", "e"},
                       row{0, 0x40, "multi", "internal", "M"}, row{1, 0x40, "multi", "external", "M"}}) {
    write("bank.k1", factory_bank_file(r.memory, r.bank));
    const testing::command_result result = run({"info", "--json", "bank.k1"});
    EXPECT_EQ(result.status, 0);
    const json j = json::parse(result.out);
    EXPECT_EQ(j["kind"], r.kind);
    EXPECT_EQ(j["memory"], r.memory_word);
    EXPECT_EQ(j["banks"], json({r.letter}));
    ASSERT_EQ(j["patches"].size(), 32u);
    EXPECT_EQ(j["patches"][0]["bank"], r.letter);
    EXPECT_EQ(j["patches"][31]["bank"], r.letter);
  }
  write("bank.k1", factory_bank_file(0, 0x40));
  EXPECT_EQ(json::parse(run({"info", "--json", "bank.k1"}).out)["patches"][31]["name"], "Finale");
}

TEST_F(info_command, a_bad_checksum_is_told_after_everything_and_names_come_back_byte_for_byte) {
  std::vector<uint8_t> bank = factory_bank_file(0, 0x00);
  const size_t third = record_offset_in_file(0, 2, single_record_size);
  // The checksum byte is left alone, so this one flipped bit makes the record fail.
  bank[third + 40] ^= 0x01;  // I:A-3 damaged
  const size_t ninth = record_offset_in_file(0, 8, single_record_size);
  // Ten bytes fill the name field exactly: a quote and a backslash that JSON must escape, and ESC
  // [2J, which would clear a terminal if it came out raw.
  const std::string odd_name("\x01Q\"\\\x7F \x1B[2J", 10);
  std::copy(odd_name.begin(), odd_name.end(), bank.begin() + std::ptrdiff_t(ninth));
  // Sealed again so that B-1 counts as intact; otherwise the error line would name two records.
  bank[ninth + single_record_size - 1] = record_checksum({bank.data() + ninth, size_t(single_record_size)});
  write("bank.k1", bank);

  const testing::command_result r = run({"info", "bank.k1", "--json"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "k1tonquill: bank.k1: 1 record fails its checksum (I:A-3)\n");
  const json j = json::parse(r.out);
  ASSERT_EQ(j["patches"].size(), 32u);
  EXPECT_FALSE(j["patches"][2]["checksum_ok"].get<bool>());
  EXPECT_TRUE(j["patches"][3]["checksum_ok"].get<bool>());
  EXPECT_EQ(j["patches"][8]["name"].get<std::string>(), odd_name);
  EXPECT_EQ(r.out.find('\x1B'), std::string::npos);

  const testing::command_result text = run({"info", "bank.k1"});
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.out.find('\x1B'), std::string::npos);
  EXPECT_NE(text.out.find("I:A-3  Digi Bell   bad checksum\n"), std::string::npos) << text.out;
  // Bytes 0x01, 0x7F and 0x1B each become a question mark in the text form, while the quote and
  // the backslash stay.
  EXPECT_NE(text.out.find("I:B-1  ?Q\"\\? ?[2J  ok\n"), std::string::npos) << text.out;
}

TEST_F(info_command, text_names_the_bank_then_a_patch_a_line) {
  write("card.k1", factory_all_data_file(1));
  const testing::command_result r = run({"info", "card.k1"});
  EXPECT_EQ(r.status, 0);
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(r.out.substr(start, end - start));
  }
  ASSERT_EQ(lines.size(), 97u);
  EXPECT_EQ(lines[0], "card.k1: All Data, external memory (banks E, e, M)");
  EXPECT_EQ(lines[1].substr(0, 7), "E:A-1  ");
  EXPECT_EQ(lines[1].size(), 7u + 10u + 4u);
  EXPECT_EQ(lines[1].substr(17), "  ok");
  EXPECT_EQ(lines[33].substr(0, 7), "e:A-1  ");
  EXPECT_EQ(lines[96].substr(0, 8), "ME:D-8  ");
}

TEST_F(info_command, a_file_that_is_no_bank_fails_in_one_line) {
  write("notes.txt", std::vector<uint8_t>{'h', 'i', '\n'});
  write("two.k1", [] {
    std::vector<uint8_t> b = factory_bank_file(0, 0x00);
    const std::vector<uint8_t> more = factory_bank_file(0, 0x20);
    // The second bank loses its trailing byte and goes in ahead of the first one's, so the file is
    // two whole blocks and one trailer: neither the one block of a single bank nor the three of
    // All Data.
    b.insert(b.end() - 1, more.begin(), more.end() - 1);
    return b;
  }());
  std::filesystem::create_directory(dir.path() / "folder.k1");
  struct row {
    const char* file;
    const char* line;
  };
  // /dev/zero has no end, so it must be refused before any attempt to read it through.
  for (const row& r : {row{"notes.txt", "k1tonquill: notes.txt: not a K1 bank file\n"},
                       row{"two.k1", "k1tonquill: two.k1: not a K1 bank file\n"},
                       row{"missing.k1", "k1tonquill: missing.k1: File Not Found\n"},
                       row{"nodir/bank.k1", "k1tonquill: nodir/bank.k1: Path Not Found\n"},
                       row{"folder.k1", "k1tonquill: folder.k1: Path/File Access Error\n"},
                       row{"/dev/zero", "k1tonquill: /dev/zero: Path/File Access Error\n"}}) {
    const testing::command_result result = run({"info", r.file});
    EXPECT_EQ(result.status, 1) << r.file;
    EXPECT_EQ(result.out, "") << r.file;
    EXPECT_EQ(result.err, r.line);
  }
}

TEST_F(info_command, a_failed_write_on_standard_output_ends_it_quietly_with_status_1) {
  write("bank.k1", factory_bank_file(0, 0x00));
  stdout_room = 200;
  // The -- ends the options without adding one, so the second round runs the text form; both forms
  // are longer than 200 bytes.
  for (const char* option : {"--json", "--"}) {
    const testing::command_result r = run({"info", "bank.k1", option});
    EXPECT_EQ(r.status, 1) << option;
    EXPECT_EQ(r.err, "") << option;
    EXPECT_LE(r.out.size(), 200u);
  }
}

}  // namespace
}  // namespace k1
