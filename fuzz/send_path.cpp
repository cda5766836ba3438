// Any file bytes, from the file to the wire. Chosen in the Send flow and
// sent to the target its kind presets, nothing goes out unless the file is
// exactly one bank, and then exactly that bank (real-time bytes left out,
// the target in its headers). Named on the command line, a System
// Exclusive file (first byte F0) that fits the All Data area goes out as
// the bank it is or else as it stands, anything else not at all. Either way the K1 gets at
// most two rests.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "exchange/bank_file.h"
#include "exchange/bank_layout.h"
#include "fuzz_support.h"
#include "platform/bus/mpu401_card.h"
#include "platform/links/emulated_k1.h"
#include "program/program.h"
#include "screens/bank_check.h"
#include "shell/command_line.h"
#include "shell/startup.h"
#include "support/test_machine.h"

namespace {

using k1::fuzzing::require;
using bytes = std::vector<uint8_t>;

const std::string file_name = "FUZZSEND.K1";
// Longer than any wait between two bytes of one block.
constexpr double rest = 0.5;

struct wire {
  bytes sent;
  int rests = 0;
};

// The emulated K1, with every byte the program puts on the wire noted.
class recording_link final : public k1::midi_link {
 public:
  explicit recording_link(k1::midi_link& far) : far_(far) {}
  bool send(uint8_t byte, double when) override {
    sent.push_back(byte);
    times.push_back(when);
    return far_.send(byte, when);
  }
  size_t receive(double now, uint8_t* out, size_t max) override { return far_.receive(now, out, max); }
  double next_arrival() const override { return far_.next_arrival(); }
  std::string name() const override { return "recording " + far_.name(); }

  // What went out from byte `first` on, and the rests within it.
  wire taken_from(size_t first) const;

  bytes sent;
  std::vector<double> times;

 private:
  k1::midi_link& far_;
};

wire recording_link::taken_from(size_t first) const {
  wire w{bytes(sent.begin() + std::ptrdiff_t(first), sent.end()), 0};
  for (size_t i = first + 1; i < times.size(); ++i) {
    if (times[i] - times[i - 1] > rest) ++w.rests;
  }
  return w;
}

// The bank with the target of the kind's preset item in its headers.
bytes as_sent_from_the_menu(const k1::bank_image& bank) {
  bytes out = bank.bytes;
  const k1::bank_block& first = bank.blocks.front();
  // Single banks go back where they came from; Multi and All Data to
  // internal memory, the first item of their menus (All Data after View).
  const bool single = bank.blocks.size() == 1 && first.bank_start_number != k1::multi_bank;
  const uint8_t memory = single ? first.memory_byte : k1::internal_memory;
  for (const k1::bank_block& b : bank.blocks) out[b.offset + 6] = memory;
  if (bank.blocks.size() == 1) out[7] = first.bank_start_number;
  return out;
}

wire send_from_the_menu(const bytes& file, bool all_data) {
  k1::testing::test_machine tm;
  tm.dir.write(file_name, file);
  k1::emulated_k1 synth(tm.clock);
  recording_link link(synth);
  k1::mpu401_card card(tm.bus, &link);
  k1::fuzzing::key_script keys(tm);
  if (all_data) {
    keys.then({k1::special_key(k1::scan::right), k1::enter_key()});
  } else {
    keys.then({k1::enter_key()});
  }
  k1::program p(tm.m);
  k1::initialise_program(p);
  k1::probe_mpu(p);
  require(k1::is_set(p.st.mpu_present_flag), "the interface is found");
  const size_t before = link.sent.size();  // the presence request is not the file's
  p.st.current_file_name = file_name;
  try {
    k1::check_bank_file(p);
  } catch (const k1::fuzzing::script_used_up&) {
    require(false, "a target chosen ends the check");
  }
  require(!tm.files.is_open(1), "the bank file is closed after the check");
  require(tm.dir.read(file_name) == file, "the file stays as it was");
  p.mpu.mpu_uninstall();
  return link.taken_from(before);
}

wire send_from_the_command_line(const bytes& file) {
  k1::testing::test_machine tm;
  tm.dir.write(file_name, file);
  k1::emulated_k1 synth(tm.clock);
  recording_link link(synth);
  k1::mpu401_card card(tm.bus, &link);
  k1::fuzzing::key_script keys(tm);  // none: the exit dialog ends the run
  k1::program p(tm.m);
  k1::initialise_program(p);
  k1::probe_mpu(p);
  require(k1::is_set(p.st.mpu_present_flag), "the interface is found");
  const size_t before = link.sent.size();
  p.st.word_count = 2;
  p.st.command_line_words[1] = "S";
  p.st.command_line_words[2] = file_name;
  try {
    k1::command_line_send(p);
    require(false, "the exit dialog waits for the user");
  } catch (const k1::fuzzing::script_used_up&) {
  }
  require(!tm.files.is_open(1), "the bank file is closed after the send");
  p.mpu.mpu_uninstall();
  return link.taken_from(before);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const bytes file(data, data + size);
  const std::optional<k1::bank_image> bank =
      file.size() <= size_t(k1::all_data_file_length) ? k1::read_bank_image(file) : std::nullopt;

  const wire menu = send_from_the_menu(file, bank && bank->all_data());
  if (bank) {
    require(menu.sent == as_sent_from_the_menu(*bank), "the menu sends exactly the bank, with its target");
    require(menu.rests == (bank->all_data() ? 2 : 0), "All Data rests twice, other banks never");
  } else {
    require(menu.sent.empty(), "nothing of a file that is not one bank goes out");
  }

  // The command line looks at the first byte first: a bank behind
  // real-time bytes is no System Exclusive file to it.
  const wire command_line = send_from_the_command_line(file);
  const bool system_exclusive = !file.empty() && file[0] == 0xF0;
  if (bank && system_exclusive) {
    require(command_line.sent == bank->bytes, "the command line sends the bank, real-time bytes left out");
  } else if (system_exclusive && file.size() <= size_t(k1::all_data_area_size)) {
    require(command_line.sent == file, "the command line sends a System Exclusive file as it stands");
  } else {
    require(command_line.sent.empty(), "the command line sends nothing of another file");
  }
  require(command_line.rests <= 2, "the command line rests at most twice");
  return 0;
}
