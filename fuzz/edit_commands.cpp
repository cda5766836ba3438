// rename, copy and swap run one after another on two bank files (and a
// link to one of them) in a scratch directory, each with a disk fault
// injected at one of its steps. Whatever fails, every bank file stays
// whole and holds exactly the changes whose commands reported success:
// each patch as before, or as changed.
//
// Input: four bytes a command. Byte 0 picks the command and its files,
// byte 1 and 2 its slots (or slot and name), byte 3 the fault: the step
// it strikes, the how-manieth of that step and the error.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "cli/subcommands.h"
#include "exchange/bank_layout.h"
#include "fuzz_support.h"
#include "support/data_home.h"
#include "support/factory_banks.h"
#include "support/headless_host.h"

namespace {

using bytes = std::vector<uint8_t>;
using k1::fuzzing::require;

class discarded_output final : public k1::output_stream {
 protected:
  bool put(std::string_view) override { return true; }
};

constexpr const char* file_names[] = {"a.k1", "b.k1", "link.k1"};
// The bank a name stands for: the link is a second name of a.k1.
std::string bank_of(const std::string& name) { return name == "link.k1" ? "a.k1" : name; }

constexpr const char* steps[] = {"open", "create", "write", "link", "record", "rename", "forget"};
constexpr int errors[] = {ENOSPC, EIO, EPERM};

std::string slot_name(uint8_t b) {
  const int index = b % 32;
  return std::string(1, char('A' + index / 8)) + "-" + std::to_string(index % 8 + 1);
}

size_t offset_of(uint8_t b) { return k1::testing::record_offset_in_file(0, b % 32, k1::single_record_size); }

void put_checksum(bytes& bank, size_t at) {
  const std::span<uint8_t> record(bank.data() + at, size_t(k1::single_record_size));
  record.back() = k1::patch_record_checksum(record);
}

struct command {
  std::vector<std::string> words;
  // What it makes of the banks when it succeeds.
  std::function<void(std::map<std::string, bytes>&)> change;
};

command command_from(const uint8_t* in) {
  const std::string first = file_names[(in[0] >> 2) % 3];
  const std::string second = file_names[(in[0] >> 4) % 3];
  const size_t at1 = offset_of(in[1]);
  const size_t at2 = offset_of(in[2]);
  switch (in[0] % 3) {
    case 0: {
      const std::string name = "N" + std::to_string(in[2] % 100);
      return {{"rename", first, slot_name(in[1]), name}, [=](std::map<std::string, bytes>& banks) {
                bytes& bank = banks[bank_of(first)];
                for (size_t i = 0; i < 10; ++i) bank[at1 + i] = i < name.size() ? uint8_t(name[i]) : uint8_t(' ');
                put_checksum(bank, at1);
              }};
    }
    case 1:
      return {{"copy", first, slot_name(in[1]), second, slot_name(in[2])}, [=](std::map<std::string, bytes>& banks) {
                const bytes from = banks[bank_of(first)];
                bytes& to = banks[bank_of(second)];
                std::copy_n(from.begin() + std::ptrdiff_t(at1), k1::single_record_size,
                            to.begin() + std::ptrdiff_t(at2));
                put_checksum(to, at2);
              }};
    default:
      return {{"swap", first, slot_name(in[1]), second, slot_name(in[2])}, [=](std::map<std::string, bytes>& banks) {
                bytes& x = banks[bank_of(first)];
                bytes& y = banks[bank_of(second)];
                const bytes record_x(x.begin() + std::ptrdiff_t(at1),
                                     x.begin() + std::ptrdiff_t(at1) + k1::single_record_size);
                std::copy_n(y.begin() + std::ptrdiff_t(at2), k1::single_record_size, x.begin() + std::ptrdiff_t(at1));
                std::copy(record_x.begin(), record_x.end(), y.begin() + std::ptrdiff_t(at2));
              }};
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64) return 0;
  k1::testing::temp_dir dir;
  // Where the edits journal: a directory of the run's own, never a home.
  const k1::testing::temp_dir data_home;
  const k1::testing::scoped_data_home data_home_set(data_home.path());
  std::map<std::string, bytes> banks = {{"a.k1", k1::testing::factory_bank_file(0, 0x00)},
                                        {"b.k1", k1::testing::factory_bank_file(1, 0x20)}};
  for (const auto& [name, bank] : banks) dir.write(name, bank);
  std::filesystem::create_symlink("a.k1", dir.path() / "link.k1");

  k1::file_system files(dir.path());
  k1::virtual_clock time;
  k1::testing::headless_host waits(time);
  discarded_output out;
  discarded_output err;
  for (size_t at = 0; at + 4 <= size; at += 4) {
    const command c = command_from(data + at);
    const uint8_t fault = data[at + 3];
    const std::string step = steps[(fault & 0x0F) % std::size(steps)];
    const int nth = ((fault >> 4) & 0x03) + 1;
    const int error = errors[(fault >> 6) % std::size(errors)];
    const bool faulty = (fault & 0x0F) < std::size(steps);
    files.set_fault_hook([&, seen = 0](const std::string& op, const std::filesystem::path&) mutable {
      return faulty && op == step && ++seen == nth ? error : 0;
    });
    k1::command_context context{files, out, err};
    context.time = &time;
    context.waits = &waits;
    const k1::subcommand* s = k1::find_subcommand(c.words[0]);
    const int status = k1::run_subcommand(*s, std::span<const std::string>(c.words).subspan(1), context);
    require(status == 0 || status == 1, "a command succeeds or fails on a file");
    if (status == 0) c.change(banks);
    files.set_fault_hook(nullptr);
    for (const auto& [name, bank] : banks) {
      const bytes on_disk = dir.read(name);
      require(k1::read_bank_image(on_disk).has_value(), "every bank file stays whole");
      require(on_disk == bank, "every bank holds exactly the changes that succeeded");
    }
  }
  return 0;
}
