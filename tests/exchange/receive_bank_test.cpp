#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "exchange/transfer.h"
#include "exchange_fixture.h"
#include "platform/files/dos_error.h"

namespace k1 {
namespace {

using testing::exchange_fixture;
using testing::k1_block;

constexpr const char* file_name = "piano.K1";

struct receive_fixture : exchange_fixture {
  receive_fixture() {
    open_bottom_bar();
    p.st.current_file_name = file_name;
    choose(receive_kinds[1]);  // Single 'I' Internal
  }
  void choose(const bank_kind& kind) {
    p.st.memory_byte = kind.memory_byte;
    p.st.bank_start_number = kind.bank_start_number;
    p.st.kind_word = kind.kind_word();
    p.st.all_data_flag = kind.all_data ? true_flag : false_flag;
    p.st.transfer_label = kind.label;
  }
  bool saved() const { return std::filesystem::exists(tm.dir.path() / file_name); }
  std::vector<uint8_t> file() const { return tm.dir.read(file_name); }
  void expect_nothing_saved(const std::string& message) {
    EXPECT_FALSE(saved());
    EXPECT_EQ(p.st.message_text, message);
    EXPECT_EQ(p.st.message_box_bottom_row, 17);
    EXPECT_FALSE(p.kit.is_open(3));
  }
};

std::vector<uint8_t> slice(const std::vector<uint8_t>& v, size_t from, size_t n) {
  return std::vector<uint8_t>(v.begin() + std::ptrdiff_t(from), v.begin() + std::ptrdiff_t(from + n));
}

class every_kind : public receive_fixture, public ::testing::WithParamInterface<bank_kind> {};

// The K1 fills its own header bytes 6 and 7 with what it likes; the file
// carries the kind the menu chose.
TEST_P(every_kind, is_saved_in_the_bank_file_layout) {
  const bank_kind kind = GetParam();
  choose(kind);
  dump_for = [](uint8_t, uint8_t bank, int n) {
    auto block = k1_block(0x7E, bank, n * 11);
    block[7] = uint8_t(0x70 + n);
    return block;
  };
  receive_bank(p);

  EXPECT_EQ(p.st.message_text, "");
  EXPECT_FALSE(p.kit.is_open(3));
  const std::vector<uint8_t> f = file();
  const uint8_t bank_byte = kind.all_data ? 0x00 : uint8_t(kind.bank_start_number);
  ASSERT_GE(f.size(), 8u);
  EXPECT_EQ(slice(f, 0, 8),
            (std::vector<uint8_t>{0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, uint8_t(kind.memory_byte), bank_byte}));

  if (kind.all_data) {
    ASSERT_EQ(f.size(), size_t(all_data_file_length));
    ASSERT_EQ(block_requests.size(), 3u);
    const uint8_t banks[] = {0x00, 0x20, 0x40};
    for (size_t i = 0; i < 3; ++i) {
      const auto expected = block_request(0, uint8_t(kind.memory_byte), banks[i]);
      EXPECT_EQ(block_requests[i], std::vector<uint8_t>(expected.begin(), expected.end())) << i;
    }
    const auto first = k1_block(0x7E, 0x00, 0);
    const auto second = k1_block(0x7E, 0x20, 11);
    const auto third = k1_block(0x7E, 0x40, 22);
    EXPECT_EQ(slice(f, 8, 2817), slice(first, 8, 2817));
    // Later headers stay exactly as the K1 sent them.
    EXPECT_EQ(slice(f, second_block_offset, 8), (std::vector<uint8_t>{0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, 0x7E, 0x71}));
    EXPECT_EQ(slice(f, second_block_offset + 8, 2817), slice(second, 8, 2817));
    EXPECT_EQ(slice(f, third_block_offset, 8), (std::vector<uint8_t>{0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, 0x7E, 0x72}));
    EXPECT_EQ(slice(f, third_block_offset + 8, 2433), slice(third, 8, 2433));
    EXPECT_EQ(f.back(), ' ');
  } else {
    const size_t length = kind.bank_start_number == multi_bank ? multi_file_length : single_file_length;
    ASSERT_EQ(f.size(), length);
    ASSERT_EQ(block_requests.size(), 1u);
    EXPECT_EQ(block_requests[0], (std::vector<uint8_t>{0xF0, 0x40, 0x00, 0x01, 0x00, 0x03, uint8_t(kind.memory_byte),
                                                       uint8_t(kind.bank_start_number), 0xF7}));
    const auto block = k1_block(0x7E, uint8_t(kind.bank_start_number));
    EXPECT_EQ(slice(f, 8, length - 9), slice(block, 8, length - 9));
  }
}

INSTANTIATE_TEST_SUITE_P(all, every_kind, ::testing::ValuesIn(receive_kinds), [](const auto& param_info) {
  std::string name;
  for (char c : std::string(param_info.param.label)) name += (c == ' ' || c == '\'') ? '_' : c;
  return name + "_" + std::to_string(param_info.index);
});

TEST_F(receive_fixture, a_single_bank_ends_with_the_next_byte_of_the_area_even_after_an_earlier_dump) {
  p.st.single_block_area[single_block_bytes] = 0x5A;
  receive_bank(p);
  EXPECT_EQ(file().back(), 0x5A);

  // A Multi bank is shorter: the byte after it is left from the Single dump.
  const auto single = k1_block(0x00, 0x00, 0);
  choose(receive_kinds[6]);
  dump_for = [](uint8_t memory, uint8_t bank, int) { return k1_block(memory, bank, 50); };
  receive_bank(p);
  const auto f = file();
  ASSERT_EQ(f.size(), size_t(multi_file_length));
  EXPECT_EQ(f.back(), single[multi_block_bytes]);
}

TEST_F(receive_fixture, bytes_before_the_dump_and_stale_input_are_dropped) {
  // Left in the ring from before the request: would pass for a dump start.
  link.arrive(tm.clock.now(), {0xF0, 0x43, 0x10, 0xF7});
  testing::run_bus_until(tm.clock, tm.bus, tm.clock.now() + 0.01);
  ASSERT_GT(p.mpu.count(), 0);
  dump_for = [](uint8_t memory, uint8_t bank, int) {
    auto bytes = std::vector<uint8_t>{0x90, 0x3C, 0x40, 0x80, 0x3C};
    const auto block = k1_block(memory, bank);
    bytes.insert(bytes.end(), block.begin(), block.end());
    return bytes;
  };
  receive_bank(p);
  const auto f = file();
  ASSERT_EQ(f.size(), size_t(single_file_length));
  EXPECT_EQ(slice(f, 8, single_block_bytes - 8), slice(k1_block(0, 0), 8, single_block_bytes - 8));
}

TEST_F(receive_fixture, real_time_bytes_inside_the_dump_are_not_part_of_the_bank) {
  receive_bank(p);
  const auto clean = file();
  std::filesystem::remove(tm.dir.path() / file_name);
  dump_for = [](uint8_t memory, uint8_t bank, int) {
    auto block = k1_block(memory, bank);
    for (size_t at : {size_t(2824), size_t(1500), size_t(9), size_t(1)}) block.insert(block.begin() + std::ptrdiff_t(at), at % 2 ? 0xFE : 0xF8);
    return block;
  };
  receive_bank(p);
  EXPECT_EQ(p.st.message_text, "");
  EXPECT_EQ(file(), clean);
}

TEST_F(receive_fixture, a_silent_k1_leaves_its_message_and_no_file) {
  dump_for = [](uint8_t, uint8_t, int) { return std::vector<uint8_t>{}; };
  const double start = tm.clock.now();
  receive_bank(p);
  expect_nothing_saved("    K1 not Responding... ");
  EXPECT_GE(tm.clock.now() - start, 2.0);
  EXPECT_LT(tm.clock.now() - start, 2.1);
}

TEST_F(receive_fixture, a_silent_card_adds_the_ram_card_line) {
  choose(receive_kinds[4]);  // Single 'I' External
  dump_for = [](uint8_t, uint8_t, int) { return std::vector<uint8_t>{}; };
  receive_bank(p);
  EXPECT_FALSE(saved());
  EXPECT_EQ(p.st.message_text, "    K1 not Responding...        No RAM Card Installed.");
  EXPECT_EQ(p.st.message_box_bottom_row, 18);
}

TEST_F(receive_fixture, a_time_out_on_the_second_all_data_block_saves_nothing_and_keeps_an_old_file) {
  tm.dir.write(file_name, std::string("old bank"));
  choose(receive_kinds[0]);
  dump_for = [](uint8_t memory, uint8_t bank, int n) {
    return n == 0 ? k1_block(memory, bank) : std::vector<uint8_t>{};
  };
  receive_bank(p);
  EXPECT_EQ(block_requests.size(), 2u);
  EXPECT_EQ(p.st.message_text, "    K1 not Responding... ");
  EXPECT_EQ(tm.dir.read(file_name), (std::vector<uint8_t>{'o', 'l', 'd', ' ', 'b', 'a', 'n', 'k'}));
}

TEST_F(receive_fixture, a_dump_that_stops_before_its_end_is_given_up_after_two_seconds) {
  dump_for = [this](uint8_t memory, uint8_t bank, int) {
    auto block = k1_block(memory, bank);
    block.resize(1000);
    // Active Sensing goes on, but it is no sign of the dump going on.
    link.every(tm.clock.now() + 0.5, tm.clock.now() + 30.0, 0.3, 0xFE);
    return block;
  };
  const double start = tm.clock.now();
  receive_bank(p);
  expect_nothing_saved("    K1 not Responding... ");
  EXPECT_GE(tm.clock.now() - start, 2.0 + 1000 * midi_byte_seconds);
  EXPECT_LT(tm.clock.now() - start, 3.0);
}

TEST_F(receive_fixture, a_dump_longer_than_its_area_is_stopped_before_the_area_ends) {
  std::fill(p.st.all_data_area.begin(), p.st.all_data_area.end(), uint8_t(0x33));
  dump_for = [](uint8_t memory, uint8_t bank, int) {
    auto block = k1_block(memory, bank);
    block.insert(block.end() - 1, 500, 0x11);
    return block;
  };
  receive_bank(p);
  expect_nothing_saved("   Dump too long! Not saved");
  EXPECT_TRUE(std::all_of(p.st.all_data_area.begin(), p.st.all_data_area.end(), [](uint8_t b) { return b == 0x33; }));
}

struct bad_block_case {
  const char* name;
  int kind;  // index into receive_kinds
  int change_at;
  int new_value;  // -1: cut the block short there; -2: grow it there
};

class bad_blocks : public receive_fixture, public ::testing::WithParamInterface<bad_block_case> {};

TEST_P(bad_blocks, are_not_saved_as_banks) {
  const bad_block_case c = GetParam();
  choose(receive_kinds[size_t(c.kind)]);
  dump_for = [c](uint8_t memory, uint8_t bank, int n) {
    auto block = k1_block(memory, bank);
    if (n != (receive_kinds[size_t(c.kind)].all_data ? 2 : 0)) return block;
    if (c.new_value == -1) {
      block.resize(size_t(c.change_at));
      block.push_back(0xF7);
    } else if (c.new_value == -2) {
      block.insert(block.begin() + c.change_at, 0x01);
    } else {
      block[size_t(c.change_at)] = uint8_t(c.new_value);
    }
    return block;
  };
  receive_bank(p);
  expect_nothing_saved("  Not a K1 dump! Not saved");
}

INSTANTIATE_TEST_SUITE_P(all, bad_blocks,
                         ::testing::Values(bad_block_case{"other_maker", 1, 1, 0x43},
                                           bad_block_case{"other_channel", 1, 2, 0x05},
                                           bad_block_case{"other_function", 1, 3, 0x20},
                                           bad_block_case{"other_group", 1, 4, 0x01},
                                           bad_block_case{"other_machine", 1, 5, 0x04},
                                           bad_block_case{"short_single", 1, 2000, -1},
                                           bad_block_case{"long_multi", 6, 100, -2},
                                           bad_block_case{"short_multi", 6, 2439, -1},
                                           bad_block_case{"foreign_third_all_data_block", 0, 1, 0x41}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(receive_overrun, a_ring_that_overflowed_during_the_dump_saves_nothing) {
  // An unpaced card hands the processor bytes faster than anyone drains them.
  testing::test_machine tm;
  testing::fake_link link;
  mpu401_card card(tm.bus, &link, 2, 0x330, false);
  program p(tm.m);
  p.st.allocate_tables();
  p.kit.init_windows(4);
  ASSERT_EQ(p.mpu.mpu_install(0x330, 2), 1);
  p.mpu.mpu_command(0x3F);
  p.mpu.mpu_select_sink(sink_kind::buffer);
  p.st.mpu_present_flag = true_flag;
  p.st.current_file_name = file_name;
  p.st.all_data_flag = true_flag;
  link.on_message = [&](const std::vector<uint8_t>& message, double sent_at) {
    if (message[6] == 0x00 && message[7] == 0x00) {
      auto block = k1_block(0, 0);
      block.insert(block.begin() + 100, 1200, 0x11);
      link.arrive(sent_at + 0.001, block, 0.0);
    }
  };
  receive_bank(p);
  EXPECT_EQ(p.st.message_text, "  MIDI data lost! Not saved");
  EXPECT_FALSE(std::filesystem::exists(tm.dir.path() / file_name));
}

TEST_F(receive_fixture, a_failing_save_reports_through_the_error_handler_and_keeps_the_old_file) {
  tm.dir.write(file_name, std::string("old bank"));
  tm.files.set_fault_hook([](const std::string& operation, const std::filesystem::path&) {
    return operation == "write" ? ENOSPC : 0;
  });
  try {
    receive_bank(p);
    FAIL() << "the failure was not passed on";
  } catch (const dos_error& e) {
    EXPECT_EQ(e.number(), dos_errors::disk_full);
  }
  EXPECT_EQ(tm.dir.read(file_name), (std::vector<uint8_t>{'o', 'l', 'd', ' ', 'b', 'a', 'n', 'k'}));
}

TEST_F(receive_fixture, without_the_interface_nothing_is_sent_and_nothing_saved) {
  p.st.mpu_present_flag = false_flag;
  p.st.send_active_flag = true_flag;
  receive_bank(p);
  EXPECT_TRUE(link.sent.empty());
  EXPECT_FALSE(saved());
  EXPECT_EQ(p.st.message_text, "     MPU-401 not found!");
  EXPECT_EQ(p.st.message_box_bottom_row, 17);
  EXPECT_EQ(p.st.send_active_flag, false_flag);
  EXPECT_FALSE(p.kit.is_open(3));
}

}  // namespace
}  // namespace k1
