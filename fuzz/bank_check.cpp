// Any file bytes, any length, examined as a bank file and shown in the
// bank viewer. Without an interface no target menu is offered, so the
// check returns by itself; a file it accepts is checked once more with an
// interface and the emulated K1, where the target menu is left by Quit
// (after paging an All Data bank with View) and nothing may be sent.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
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
#include "shell/startup.h"
#include "support/test_machine.h"

namespace {

using k1::fuzzing::require;

const std::string bank_name = "FUZZBANK.K1";
constexpr int view_presses = 4;

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// What the check may conclude from the bytes alone: a file is taken
// exactly when it is one bank.
void check_verdict(const k1::program& p, const std::vector<uint8_t>& bytes) {
  const bool accepted = p.st.message_text.empty();
  require(accepted || ends_with(p.st.message_text, " System Exclusive File"),
          "a rejected file names itself as no K1 file");
  const std::optional<k1::bank_image> bank =
      bytes.size() <= size_t(k1::all_data_file_length) ? k1::read_bank_image(bytes) : std::nullopt;
  require(accepted == bank.has_value(), "a file is taken exactly when it is one bank");
  if (!accepted) {
    require(k1::is_set(p.st.all_data_flag) == (bytes.size() > size_t(k1::all_data_threshold)),
            "the all-data flag of a rejected file follows its length");
    return;
  }
  require(k1::is_set(p.st.all_data_flag) == bank->all_data(), "the all-data flag follows the bank's blocks");
  require(bank->bytes[0] == 0xF0 && bank->bytes[1] == 0x40, "an accepted bank starts as a Kawai message");
  require(p.st.patch_name_table.size() == 97, "the patch name table keeps its size");
  for (size_t b = 0; b < bank->blocks.size(); ++b) {
    for (int r = 0; r < k1::records_per_block; ++r) {
      require(p.st.patch_name_table[1 + b * 32 + size_t(r)] == bank->patch_name(b, r), "names are the bank's own");
    }
  }
}

// Returns whether the file was taken for a bank file.
bool check_without_interface(k1::testing::test_machine& tm, const std::vector<uint8_t>& bytes) {
  // The machine is kept for the process; what a run leaves on it is reset.
  tm.m.keys = k1::keyboard();
  tm.m.mouse = k1::mouse_state();
  tm.m.screen = k1::text_screen();
  tm.files.close_all();

  k1::program p(tm.m);
  k1::initialise_program(p);
  p.st.current_file_name = bank_name;
  k1::check_bank_file(p);
  check_verdict(p, bytes);
  require(!tm.files.is_open(1), "the bank file is closed after the check");
  if (k1::is_set(p.st.all_data_flag)) {
    for (int i = 0; i < view_presses; ++i) {
      k1::view_next_page(p);
      require(p.st.viewer_page >= 1 && p.st.viewer_page <= 3, "the viewer page stays 1 to 3");
    }
  }
  require(tm.dir.read(bank_name) == bytes, "the check leaves the file as it was");
  return p.st.message_text.empty();
}

void check_with_interface(const std::vector<uint8_t>& bytes) {
  k1::testing::test_machine tm;
  tm.dir.write(bank_name, bytes);
  k1::emulated_k1 k1_synth(tm.clock);
  k1::mpu401_card card(tm.bus, &k1_synth);
  k1::fuzzing::key_script keys(tm);
  const bool all_data = k1::read_bank_image(bytes)->all_data();
  // View pages an All Data bank; End and Enter choose Quit in every menu.
  if (all_data) {
    for (int i = 0; i < view_presses; ++i) keys.then({k1::enter_key()});
  }
  keys.then({k1::special_key(k1::scan::end), k1::enter_key()});

  k1::program p(tm.m);
  k1::initialise_program(p);
  k1::probe_mpu(p);
  require(k1::is_set(p.st.mpu_present_flag), "the interface is found");
  p.st.current_file_name = bank_name;
  try {
    k1::check_bank_file(p);
  } catch (const k1::fuzzing::script_used_up&) {
    require(false, "Quit in the target menu ends the check");
  }
  require(keys.used_up(), "an accepted file is offered a target menu");
  require(k1_synth.received_messages().empty(), "nothing is sent without a target chosen");
  require(tm.dir.read(bank_name) == bytes, "the check leaves the file as it was");
  p.mpu.mpu_uninstall();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static k1::testing::test_machine tm;
  const std::vector<uint8_t> bytes(data, data + size);
  tm.dir.write(bank_name, bytes);
  if (check_without_interface(tm, bytes)) check_with_interface(bytes);
  return 0;
}
