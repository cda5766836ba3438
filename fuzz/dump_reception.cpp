// Any MIDI byte stream from the K1, any timing, as the answer to the
// block requests of a receive. The first byte picks the bank kind; the
// rest is the K1's answers (see fuzz_support.h), each one sent once the
// next block request has left the wire (a block asked for again gets the
// next answer). Whatever comes, either a whole
// bank file of the kind's length is saved and no message is left, or
// nothing is saved and a message says why.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "exchange/bank_file.h"
#include "exchange/bank_kinds.h"
#include "exchange/bank_layout.h"
#include "exchange/k1_messages.h"
#include "fuzz_support.h"
#include "platform/bus/mpu401_card.h"
#include "program/program.h"
#include "screens/bank_reception.h"
#include "shell/startup.h"
#include "support/test_machine.h"

namespace {

using k1::fuzzing::require;

const std::string dump_name = "FUZZDUMP.K1";
// What the file held before: a failed receive must leave it as it was.
const std::vector<uint8_t> old_bank(100, 0x2A);
// The K1 starts answering this long after a request has left.
constexpr double reply_delay = 0.005;

const std::string k1_silent_text = "    K1 not Responding... ";
const std::set<std::string> failure_texts = {
    k1_silent_text,
    k1_silent_text + "       No RAM Card Installed.",
    "   Dump too long! Not saved",
    "  Not a K1 dump! Not saved",
    "  MIDI data lost! Not saved",
    "  MIDI Out is looped to In!",
};

// " Bad data: B-4! Not saved", or with the bank letter in All Data.
bool is_bad_data_text(const std::string& text) {
  return text.rfind(" Bad data: ", 0) == 0 && text.size() <= 27 &&
         text.compare(text.size() - 11, 11, "! Not saved") == 0;
}

size_t file_length_of(const k1::bank_kind& kind) {
  if (kind.all_data) return size_t(k1::all_data_file_length);
  return kind.bank_start_number == k1::multi_bank ? size_t(k1::multi_file_length) : size_t(k1::single_file_length);
}

std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    // The lock file beside a saved bank stays by design.
    if (name.front() != '.' || !name.ends_with(".k1lock")) names.push_back(name);
  }
  return names;
}

// A K1 block dump: its header, then data bytes only up to its F7.
bool is_block_at(const std::vector<uint8_t>& file, size_t start, int bank) {
  const size_t end = start + size_t(k1::full_block_bytes(bank)) - 1;
  if (end >= file.size() || file[start] != 0xF0 || file[end] != 0xF7) return false;
  if (file[start + 1] != 0x40 || file[start + 2] != 0x00 || file[start + 3] != 0x21 || file[start + 4] != 0x00 ||
      file[start + 5] != 0x03)
    return false;
  return std::all_of(file.begin() + std::ptrdiff_t(start + 1), file.begin() + std::ptrdiff_t(end),
                     [](uint8_t b) { return b < 0x80; });
}

void check_saved_file(const k1::testing::test_machine& tm, const k1::bank_kind& kind) {
  const std::vector<uint8_t> file = tm.dir.read(dump_name);
  require(file.size() == file_length_of(kind), "a saved bank file has its kind's length");
  require(is_block_at(file, 0, kind.all_data ? 0 : kind.bank_start_number),
          "a saved file starts with a whole K1 block");
  require(file[6] == uint8_t(kind.memory_byte), "the header names the memory the menu chose");
  require(file[7] == uint8_t(kind.all_data ? 0 : kind.bank_start_number), "the header names the chosen bank");
  if (kind.all_data) {
    require(is_block_at(file, size_t(k1::second_block_offset), k1::second_single_bank), "the second block is whole");
    require(is_block_at(file, size_t(k1::third_block_offset), k1::multi_bank), "the third block is whole");
  }
  const std::optional<k1::bank_image> image = k1::read_bank_image(file);
  require(image.has_value(), "a saved file is a bank the Send flow takes");
  for (size_t b = 0; b < image->blocks.size(); ++b) {
    for (int r = 0; r < k1::records_per_block; ++r) {
      require(k1::patch_record_checksum_holds(image->record(b, r)), "every record of a saved bank checks");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const k1::bank_kind& kind = k1::bank_kinds[data[0] % k1::bank_kinds.size()];
  const std::vector<k1::fuzzing::answer> answers = k1::fuzzing::split_answers({data + 1, size - 1});

  // The bus and its interrupt controller are made afresh, so that every
  // input replays the same way whatever ran before it.
  k1::testing::test_machine tm;
  tm.dir.write(dump_name, old_bank);
  k1::fuzzing::timed_link link;
  k1::mpu401_card card(tm.bus, &link);
  size_t requests = 0;
  link.on_message = [&](const std::vector<uint8_t>& message, double sent_at) {
    if (message.size() != 9 || message[3] != k1::sysex::function_block_request) return;
    if (requests < answers.size()) link.schedule(sent_at + reply_delay, answers[requests]);
    ++requests;
  };

  k1::program p(tm.m);
  k1::initialise_program(p);
  k1::probe_mpu(p);
  require(k1::is_set(p.st.mpu_present_flag), "the interface is found");
  p.st.current_file_name = dump_name;
  p.kit.open_window(1, 21, 80, 25, 137, 49, "", p.st.menu_save_area, 3);

  k1::receive_chosen_bank(p, kind, dump_name);

  // A block with a damaged record is asked for once more.
  require(requests >= 1 && requests <= (kind.all_data ? 6u : 2u), "at most two requests per block");
  require(!p.kit.is_open(3), "the bottom bar is closed after a receive");
  require(names_in(tm.dir.path()) == std::vector<std::string>{dump_name}, "a receive leaves no other file behind");
  if (p.st.message_text.empty()) {
    check_saved_file(tm, kind);
  } else {
    require(failure_texts.count(p.st.message_text) == 1 || is_bad_data_text(p.st.message_text),
            "a failed receive says why in a known message");
    require(p.st.message_box_bottom_row == 17 || p.st.message_box_bottom_row == 18, "the message box fits the message");
    require(tm.dir.read(dump_name) == old_bank, "a failed receive leaves the old file as it was");
    require(p.st.message_text.find("No RAM Card") == std::string::npos || kind.memory_byte == k1::external_memory,
            "only a silent external memory is blamed on the RAM card");
  }
  p.mpu.mpu_uninstall();
  return 0;
}
