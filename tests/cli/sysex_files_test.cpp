// Standard MIDI Files on the command line: export writes one a sequencer
// plays to the K1, import and library add read the block dumps out of one.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "exchange/bank_layout.h"
#include "exchange/midi_file.h"
#include "library/catalogue.h"
#include "library/catalogue_file.h"
#include "library_fixture.h"
#include "support/factory_banks.h"

namespace k1 {
namespace {

using bytes = std::vector<uint8_t>;
using testing::factory_all_data_file;
using testing::factory_bank_file;

struct midi_commands : testing::cli_fixture {};

// The delta time written before each System Exclusive event, as its bytes.
std::vector<bytes> delta_times_before_blocks(const bytes& file) {
  std::vector<bytes> deltas;
  for (const midi_sysex& m : read_midi_sysex(file).messages) {
    // Every delta export writes is one byte (0) or two (a rest).
    const bool rest = m.offset >= 2 && (file[m.offset - 2] & 0x80) != 0;
    deltas.emplace_back(file.begin() + std::ptrdiff_t(m.offset - (rest ? 2 : 1)),
                        file.begin() + std::ptrdiff_t(m.offset));
  }
  return deltas;
}

TEST_F(midi_commands, export_to_mid_then_import_gives_back_the_same_bank_of_every_kind) {
  const bytes at_once = {0x00};
  const bytes a_second = {0x87, 0x40};  // 960 ticks: 480 a quarter at 120 a minute
  for (const testing::named_bank_file& r : testing::every_factory_bank_file()) {
    write("bank.k1", r.bank);
    const testing::command_result exported = run({"export", "bank.k1", "Bank.MID", "--force"});
    EXPECT_EQ(exported.status, 0) << r.what << exported.err;
    const bytes midi = read("Bank.MID");
    ASSERT_GE(midi.size(), 4u) << r.what;
    EXPECT_EQ(bytes(midi.begin(), midi.begin() + 4), (bytes{'M', 'T', 'h', 'd'})) << r.what;
    const std::vector<bytes> rests = r.bank.size() == size_t(all_data_file_length)
                                         ? std::vector<bytes>{at_once, a_second, a_second}
                                         : std::vector<bytes>{at_once};
    EXPECT_EQ(delta_times_before_blocks(midi), rests) << r.what;
    const testing::command_result imported = run({"import", "Bank.MID", "back.k1", "--force"});
    EXPECT_EQ(imported.status, 0) << r.what << imported.err;
    EXPECT_EQ(read("back.k1"), r.bank) << r.what;
    EXPECT_EQ(exported.out + imported.out + exported.err + imported.err, "");
  }
  // Any other name is still a .syx file.
  EXPECT_EQ(run({"export", "bank.k1", "bank.midi"}).status, 0);
  const bytes all = factory_all_data_file(1);
  EXPECT_EQ(read("bank.midi"), bytes(all.begin(), all.end() - 1));
}

TEST_F(midi_commands, import_of_a_mid_file_that_cannot_be_read_is_one_line_and_writes_nothing) {
  write("bank.k1", factory_bank_file(0, 0x40));
  ASSERT_EQ(run({"export", "bank.k1", "x.mid"}).status, 0);
  bytes cut = read("x.mid");
  cut.resize(cut.size() - 100);
  write("x.mid", cut);
  const testing::command_result r = run({"import", "x.mid", "out.k1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "k1tonquill: x.mid: the track chunk at byte 14 runs past the end of the file\n");
  EXPECT_EQ(r.out, "");
  // A .mid name holding a .syx file is no Standard MIDI File.
  const bytes multi = factory_bank_file(0, 0x40);
  write("dump.mid", bytes(multi.begin(), multi.end() - 1));
  EXPECT_EQ(run({"import", "dump.mid", "out.k1"}).err,
            "k1tonquill: dump.mid: not a Standard MIDI File (it does not begin with MThd)\n");
  EXPECT_EQ(listing(), (std::vector<std::string>{"bank.k1", "dump.mid", "x.mid"}));
}

using midi_adding = testing::library_test;

TEST_F(midi_adding, library_add_takes_the_patches_of_a_mid_file_and_a_walk_finds_one) {
  const bytes all = testing::all_data_file_of(1, testing::named_records("Lead", patch_kind::single, 1),
                                              testing::named_records("Bass", patch_kind::single, 40),
                                              testing::named_records("Split", patch_kind::multi, 7));
  const std::optional<bank_image> image = read_bank_image(all);
  ASSERT_TRUE(image);
  const std::string mid = write("factory/Set 1.MID", midi_file_from_bank(*image));
  bytes broken = midi_file_from_bank(*image);
  broken.resize(40);
  const std::string bad = write("factory/broken.mid", broken);

  const testing::command_result r = run({"add", mid, bad});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "k1tonquill: " + bad + ": the track chunk at byte 14 runs past the end of the file (skipped)\n");
  {
    catalogue cat(open_catalogue_file(catalogue_path(), catalogue_use::read));
    EXPECT_EQ(cat.patch_count(), 96);
    for (const char* name : {"lead 7", "bass 32", "split 9"}) {
      const std::vector<patch_id> found = testing::ids_named(cat, name);
      ASSERT_EQ(found.size(), 1u) << name;
      ASSERT_FALSE(cat.places(found[0]).empty()) << name;
      EXPECT_EQ(cat.places(found[0]).front().path, mid) << name;
    }
  }
  std::filesystem::remove(bad);
  const testing::command_result walk = run({"add", "-r", (dir.path() / "factory").string()});
  EXPECT_EQ(walk.status, 0) << walk.err;
  EXPECT_EQ(walk.out.rfind("1 file read (1 unchanged)", 0), 0u) << walk.out;
}

}  // namespace
}  // namespace k1
