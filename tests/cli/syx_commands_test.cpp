// k1tonquill export and import: bank files to .syx files and back.
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <random>
#include <span>

#include "cli_fixture.h"
#include "exchange/bank_layout.h"
#include "exchange/one_patch.h"
#include "exchange/one_patch_dump.h"
#include "support/factory_banks.h"

namespace k1 {
namespace {

using bytes = std::vector<uint8_t>;
using testing::factory_all_data_file;
using testing::factory_bank_file;
using testing::factory_block;
using testing::join;
using testing::record_offset_in_file;

// Drives the export and import commands through the fixture's run() and checks the exit status,
// the exact error text and the files left behind. The tests write their inputs, run a command,
// then read the output back or compare the directory listing, so that a stray or half-written file
// shows up as an extra name. Expected contents come from the factory helpers: a bank file is its
// block dumps plus one trailing byte, which export drops and import puts back. A refused command
// ends with status 1 and must leave existing files as they were.
struct syx_commands : testing::cli_fixture {};

TEST_F(syx_commands, export_then_import_gives_back_the_same_bank_file_byte_for_byte) {
  for (const testing::named_bank_file& r : testing::every_factory_bank_file()) {
    write("bank.k1", r.bank);
    const testing::command_result exported = run({"export", "bank.k1", "bank.syx", "--force"});
    EXPECT_EQ(exported.status, 0) << r.what << exported.err;
    // The block dumps as they go on the wire: the bank less its trailing byte.
    EXPECT_EQ(read("bank.syx"), bytes(r.bank.begin(), r.bank.end() - 1)) << r.what;
    const testing::command_result imported = run({"import", "bank.syx", "back.k1", "--force"});
    EXPECT_EQ(imported.status, 0) << r.what << imported.err;
    EXPECT_EQ(read("back.k1"), r.bank) << r.what;
    EXPECT_EQ(exported.out + imported.out + exported.err + imported.err, "");
  }
  EXPECT_EQ(listing(), (std::vector<std::string>{"back.k1", "bank.k1", "bank.syx"}));
}

// The bank as every reader takes it: its kind, its memory (the file
// header's), and each block's bank and records.
struct bank_read {
  bool all_data = false;
  uint8_t memory = 0;
  std::vector<uint8_t> banks;
  std::vector<bytes> records;
  bool operator==(const bank_read&) const = default;
};

bank_read read_as_bank(const bytes& file) {
  const std::optional<bank_image> image = read_bank_image(file);
  if (!image) return {};
  bank_read r{image->all_data(), image->memory_byte(), {}, {}};
  for (size_t b = 0; b < image->blocks.size(); ++b) {
    r.banks.push_back(image->blocks[b].bank_start_number);
    for (int i = 0; i < records_per_block; ++i) {
      const std::span<const uint8_t> record = image->record(b, i);
      r.records.emplace_back(record.begin(), record.end());
    }
  }
  return r;
}

// An All Data file whose inner headers were changed by hand: `memory` and
// `channel` put into the header of block `block` (1 or 2).
bytes with_inner_header(bytes all_data, int block, uint8_t memory, uint8_t channel) {
  const size_t at = size_t(block) * size_t(single_block_bytes);
  all_data[at + 2] = channel;
  all_data[at + 6] = memory;
  return all_data;
}

TEST_F(syx_commands, every_bank_export_takes_is_imported_again_with_its_records_kind_and_memory) {
  bytes with_real_time = factory_bank_file(1, 0x20);
  with_real_time.insert(with_real_time.begin() + 900, 0xF8);
  struct row {
    const char* what;
    bytes bank;
  };
  for (const row& r : {
           row{"Single I", factory_bank_file(0, 0x00)},
           row{"Single i", factory_bank_file(0, 0x20)},
           row{"Single E", factory_bank_file(1, 0x00)},
           row{"Single e", factory_bank_file(1, 0x20)},
           row{"Multi", factory_bank_file(0, 0x40)},
           row{"Multi external", factory_bank_file(1, 0x40)},
           row{"All Data", factory_all_data_file(0)},
           row{"All Data external", factory_all_data_file(1)},
           row{"Single e with a clock byte inside", with_real_time},
           // info says "banks E, e, M"; the second block's header says i.
           row{"All Data E, e, M whose e block names the internal memory",
               with_inner_header(factory_all_data_file(1), 1, 0, 0)},
           row{"All Data I, i, M whose M block names the card", with_inner_header(factory_all_data_file(0), 2, 1, 0)},
           row{"All Data whose i block is on channel 6", with_inner_header(factory_all_data_file(0), 1, 0, 5)},
           row{"All Data whose M block names no memory at all",
               with_inner_header(factory_all_data_file(1), 2, 0x12, 0x40)},
       }) {
    write("bank.k1", r.bank);
    const testing::command_result exported = run({"export", "bank.k1", "bank.syx", "--force"});
    EXPECT_EQ(exported.status, 0) << r.what << exported.err;
    const testing::command_result imported = run({"import", "bank.syx", "back.k1", "--force"});
    EXPECT_EQ(imported.status, 0) << r.what << imported.err;
    const bank_read before = read_as_bank(r.bank);
    ASSERT_FALSE(before.banks.empty()) << r.what;
    EXPECT_EQ(read_as_bank(read("back.k1")), before) << r.what;
    EXPECT_EQ(run({"export", "back.k1", "again.syx", "--force"}).status, 0) << r.what;
    EXPECT_EQ(read("again.syx"), read("bank.syx")) << r.what;
  }
}

TEST_F(syx_commands, export_leaves_out_the_real_time_bytes_a_bank_file_holds) {
  bytes bank = factory_bank_file(0, 0x40);
  // The higher offset goes first, so the second insertion does not alter which bank byte the first
  // one lands before. The 0xFE ends up at index 1001, among the records, and the 0xF8 at index 5,
  // inside the eight-byte block header.
  bank.insert(bank.begin() + 1000, 0xFE);
  bank.insert(bank.begin() + 5, 0xF8);
  write("bank.k1", bank);
  EXPECT_EQ(run({"export", "bank.k1", "bank.syx"}).status, 0);
  const bytes expected = factory_block(0, 0x40);
  EXPECT_EQ(read("bank.syx"), expected);
}

TEST_F(syx_commands, import_takes_three_blocks_out_of_order_among_active_sensing_and_another_makers_message) {
  const bytes roland = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
  bytes multi = factory_block(0, 0x40, 0x02);
  multi.insert(multi.begin() + 700, 0xFE);
  write("other tool.syx", join({{0xFE},
                                roland,
                                multi,
                                {0xFE, 0xFE},
                                factory_block(0, 0x20, 0x02),
                                {0xF8},
                                factory_block(0, 0x00, 0x02),
                                {0xFE}}));
  const testing::command_result r = run({"import", "other tool.syx", "All Data.K1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read("All Data.K1"), factory_all_data_file(0));
}

TEST_F(syx_commands, import_refuses_a_syx_with_a_bad_checksum_and_writes_nothing) {
  bytes block = factory_block(1, 0x00);
  // Record 2 counts from zero, so it is the third, named A-3. Flipping one bit without adjusting
  // the record's checksum is what makes it fail. The file offset also fits a bare block, because a
  // bank file begins with the same bytes.
  block[record_offset_in_file(0, 2, single_record_size) + 20] ^= 0x02;
  write("damaged.syx", block);
  const testing::command_result r = run({"import", "damaged.syx", "bank.k1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "k1tonquill: damaged.syx: E:A-3 in the block dump at byte 0 fails its checksum; nothing imported\n");
  EXPECT_EQ(listing(), (std::vector<std::string>{"damaged.syx"}));
}

TEST_F(syx_commands, import_of_anything_but_one_bank_says_what_was_found) {
  write("two.syx", join({factory_block(0, 0x00), factory_block(1, 0x40)}));
  const testing::command_result r = run({"import", "two.syx", "bank.k1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "k1tonquill: two.syx: found 2 K1 block dumps (I, M (external)); a bank is one block, or I, i and M of one "
            "memory; nothing imported (library add takes the patches of both memories; --memory internal or "
            "external imports one)\n");
  EXPECT_EQ(listing(), (std::vector<std::string>{"two.syx"}));
}

// Both memories' All Data in one .syx: --memory chooses one.
TEST_F(syx_commands, import_of_both_memories_takes_the_one_memory_asked_for) {
  bytes six;
  for (const int memory : {0, 1}) {
    for (const uint8_t bank : {uint8_t(0x00), uint8_t(0x20), uint8_t(0x40)}) {
      const bytes block = factory_block(uint8_t(memory), bank);
      six.insert(six.end(), block.begin(), block.end());
    }
  }
  write("both.syx", six);
  EXPECT_EQ(run({"import", "both.syx", "none.k1"}).status, 1);
  for (const auto& [memory, byte] : {std::pair{"internal", 0}, std::pair{"external", 1}}) {
    const std::string name = std::string(memory) + ".k1";
    const testing::command_result r = run({"import", "both.syx", name, "--memory", memory});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read(name), factory_all_data_file(uint8_t(byte)));
  }
  EXPECT_EQ(run({"import", "both.syx", "x.k1", "--memory=card"}).status, 2);
}

// Exactly the name given: an existing one needs --force, and --force
// replaces only it; a name differing only in case is another file.
TEST_F(syx_commands, an_existing_file_needs_force_and_another_case_is_another_file) {
  write("in.syx", factory_block(0, 0x20));
  write("BANK.K1", factory_bank_file(1, 0x40));
  write("old.syx", bytes{1, 2, 3});

  for (const std::vector<std::string>& words :
       std::vector<std::vector<std::string>>{{"import", "in.syx", "BANK.K1"}, {"export", "BANK.K1", "old.syx"}}) {
    const testing::command_result result = run(words);
    EXPECT_EQ(result.status, 1) << words[2];
    EXPECT_EQ(result.err, "k1tonquill: " + words[2] + ": exists (--force replaces it)\n");
  }
  EXPECT_EQ(read("BANK.K1"), factory_bank_file(1, 0x40));
  EXPECT_EQ(read("old.syx"), (bytes{1, 2, 3}));

  EXPECT_EQ(run({"import", "in.syx", "bank.k1"}).status, 0);
  EXPECT_EQ(run({"export", "BANK.K1", "OLD.SYX"}).status, 0);
  EXPECT_EQ(read("bank.k1"), factory_bank_file(0, 0x20));
  EXPECT_EQ(read("OLD.SYX"), factory_block(1, 0x40));
  EXPECT_EQ(read("BANK.K1"), factory_bank_file(1, 0x40));
  EXPECT_EQ(read("old.syx"), (bytes{1, 2, 3}));

  EXPECT_EQ(run({"import", "--force", "in.syx", "BANK.K1"}).status, 0);
  EXPECT_EQ(read("BANK.K1"), factory_bank_file(0, 0x20));
  EXPECT_EQ(read("bank.k1"), factory_bank_file(0, 0x20));
  EXPECT_EQ(listing(), (std::vector<std::string>{"BANK.K1", "OLD.SYX", "bank.k1", "in.syx", "old.syx"}));
}

TEST_F(syx_commands, export_names_a_damaged_record_rather_than_pass_it_on) {
  bytes bank = factory_all_data_file(0);
  // Block 1, record 9 is named i:B-2: with eight records to a letter, 9 is one full letter and
  // index 1 of the next.
  bank[record_offset_in_file(1, 9, single_record_size) + 50] ^= 0x10;
  write("bank.k1", bank);
  const testing::command_result r = run({"export", "bank.k1", "bank.syx"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "k1tonquill: bank.k1: i:B-2 fails its checksum; nothing exported\n");
  EXPECT_EQ(listing(), (std::vector<std::string>{"bank.k1"}));
}

TEST_F(syx_commands, a_failed_save_leaves_no_file_and_no_temporary_file) {
  write("in.syx", factory_block(0, 0x00));
  write("bank.k1", factory_bank_file(0, 0x00));
  files.set_fault_hook(
      [](const std::string& operation, const std::filesystem::path&) { return operation == "write" ? ENOSPC : 0; });
  const testing::command_result imported = run({"import", "in.syx", "new.k1"});
  EXPECT_EQ(imported.status, 1);
  EXPECT_EQ(imported.err, "k1tonquill: new.k1: not saved: Disk Full\n");
  const testing::command_result exported = run({"export", "bank.k1", "new.syx"});
  EXPECT_EQ(exported.status, 1);
  EXPECT_EQ(exported.err, "k1tonquill: new.syx: not saved: Disk Full\n");
  EXPECT_EQ(listing(), (std::vector<std::string>{"bank.k1", "in.syx"}));
}

TEST_F(syx_commands, files_that_cannot_be_read_fail_in_one_line) {
  write("notes.k1", bytes{'h', 'i'});
  EXPECT_EQ(run({"import", "missing.syx", "bank.k1"}).err, "k1tonquill: missing.syx: File Not Found\n");
  EXPECT_EQ(run({"export", "notes.k1", "out.syx"}).err, "k1tonquill: notes.k1: not a K1 bank file\n");
  EXPECT_EQ(run({"export", "missing.k1", "out.syx"}).status, 1);
  // This device never reaches an end, so reading it until end of file would hang the test; the
  // command has to give up with an error.
  EXPECT_EQ(run({"import", "/dev/zero", "bank.k1"}).err, "k1tonquill: /dev/zero: Path/File Access Error\n");
  EXPECT_EQ(listing(), (std::vector<std::string>{"notes.k1"}));
}

// The 32 records of a one-block bank file as one-patch dumps, slot by
// slot of `memory` from `first` on, on `channel`.
std::vector<bytes> one_patch_dumps_of(const bytes& bank_file, uint8_t memory, uint8_t first, uint8_t channel = 0) {
  const size_t size = one_patch::record_size(first);
  std::vector<bytes> dumps;
  for (size_t i = 0; i < 32; ++i) {
    const auto at = bank_file.begin() + std::ptrdiff_t(header_size + i * size);
    const bytes record(at, at + std::ptrdiff_t(size));
    dumps.push_back(patch_dump(channel, memory, uint8_t(first + i), record));
  }
  return dumps;
}

bytes joined(const std::vector<bytes>& parts) {
  bytes out;
  for (const bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Shuffled the same way every run, with Active Sensing between and inside
// the dumps and another maker's message among them.
TEST_F(syx_commands, import_makes_the_bank_of_32_one_patch_dumps_in_any_order) {
  struct row {
    uint8_t memory;
    uint8_t bank;
    uint8_t first;
  };
  std::mt19937 shuffle_order(22);
  for (const row& r : {row{0, 0x00, 0}, row{1, 0x20, 32}, row{0, 0x40, 64}, row{1, 0x40, 64}}) {
    const bytes bank = factory_bank_file(r.memory, r.bank);
    std::vector<bytes> dumps = one_patch_dumps_of(bank, r.memory, r.first, 5);
    std::shuffle(dumps.begin(), dumps.end(), shuffle_order);
    dumps[3].insert(dumps[3].begin() + 20, 0xFE);
    dumps.insert(dumps.begin() + 7, bytes{0xF0, 0x41, 0x10, 0x42, 0xF7});
    write("patches.syx", joined(dumps));
    const testing::command_result r2 = run({"import", "patches.syx", "bank.k1", "--force"});
    ASSERT_EQ(r2.status, 0) << r2.err;
    EXPECT_EQ(read("bank.k1"), bank) << int(r.memory) << " " << int(r.bank);
  }
}

TEST_F(syx_commands, import_says_what_one_patch_dumps_it_found_when_they_make_no_bank) {
  const bytes bank = factory_bank_file(0, 0x00);
  const std::vector<bytes> dumps = one_patch_dumps_of(bank, 0, 0);
  std::vector<bytes> short_one(dumps.begin(), dumps.end() - 1);
  short_one.erase(short_one.begin() + 2);
  std::vector<bytes> twice = dumps;
  twice[31] = dumps[4];
  std::vector<bytes> two_banks = dumps;
  two_banks[9] = one_patch_dumps_of(factory_bank_file(0, 0x20), 0, 32)[9];
  std::vector<bytes> damaged = dumps;
  damaged[6][20] ^= 0x01;
  std::vector<bytes> cut = dumps;
  cut[1].erase(cut[1].begin() + 30);
  const size_t dump = 97;
  const struct {
    std::vector<bytes> dumps;
    std::string line;
  } cases[] = {
      {short_one, "found 30 one-patch dumps of I:, without A-3, D-8; a bank is the 32 patches of one bank, each once"},
      {twice, "found I:A-5 twice (at byte " + std::to_string(4 * dump) + " and at byte " + std::to_string(31 * dump) +
                  "); a bank is the 32 patches of one bank, each once"},
      {two_banks, "found one-patch dumps of I: and of i:; a bank is the 32 patches of one bank, each once"},
      {damaged, "I:A-7 in the one-patch dump at byte " + std::to_string(6 * dump) + " fails its checksum"},
      {cut, "the one-patch dump at byte " + std::to_string(dump) + " is not whole (96 bytes)"},
  };
  for (const auto& c : cases) {
    write("patches.syx", joined(c.dumps));
    const testing::command_result r = run({"import", "patches.syx", "bank.k1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "k1tonquill: patches.syx: " + c.line + "; nothing imported\n");
    EXPECT_FALSE(files.exists(file_name::from_disk("bank.k1")));
  }
}

// The slot the dump names is the patch's place in the memory the file's
// header names; put takes the dump as it is.
TEST_F(syx_commands, export_of_one_slot_writes_the_one_patch_dump_put_takes) {
  write("card.k1", factory_bank_file(1, 0x20));
  write("all.k1", factory_all_data_file(0));
  const struct {
    const char* file;
    const char* slot;
    const char* k1_slot;
    size_t offset;  // of the record in the file
  } cases[] = {
      {"card.k1", "B-4", "e:B-4", record_offset_in_file(0, 11, single_record_size)},
      {"all.k1", "M:C-1", "MI:C-1", record_offset_in_file(2, 16, multi_record_size)},
      {"all.k1", "i:D-8", "i:D-8", record_offset_in_file(1, 31, single_record_size)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slot);
    const testing::command_result r = run({"export", c.file, c.slot, "one.syx", "--force"});
    ASSERT_EQ(r.status, 0) << r.err;
    const bytes saved = read("one.syx");
    const std::optional<one_patch_dump> dump = read_one_patch_dump(saved);
    ASSERT_TRUE(dump.has_value());
    EXPECT_EQ(saved[2], 0x00);
    EXPECT_EQ(k1_slot_text(dump->slot), c.k1_slot);
    const bytes file = read(c.file);
    EXPECT_EQ(dump->record, bytes(file.begin() + std::ptrdiff_t(c.offset),
                                  file.begin() + std::ptrdiff_t(c.offset + dump->record.size())));
    const bool multi = std::string(c.k1_slot).starts_with("M");
    const testing::command_result put =
        run({"put", "one.syx", "--to", multi ? "ME:A-1" : "I:A-1", "--emulate", "--no-backup"});
    EXPECT_EQ(put.status, 0) << put.err;
  }
  // A damaged patch is not passed on; an All Data file needs the bank.
  bytes damaged = factory_bank_file(0, 0x00);
  damaged[record_offset_in_file(0, 2, single_record_size) + 3] ^= 0x01;
  write("damaged.k1", damaged);
  testing::command_result r = run({"export", "damaged.k1", "A-3", "x.syx"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "k1tonquill: damaged.k1: I:A-3 fails its checksum; nothing exported\n");
  EXPECT_EQ(run({"export", "damaged.k1", "A-4", "x.syx"}).status, 0);
  EXPECT_EQ(run({"export", "all.k1", "A-4", "y.syx"}).status, 2);
  EXPECT_FALSE(files.exists(file_name::from_disk("y.syx")));
}

}  // namespace
}  // namespace k1
