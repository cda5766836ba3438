// A MIDI port named by the user that is no MIDI port: a bank file, a
// directory, the terminal itself. The program says so in one line before
// the screen starts, ends with status 2, and writes into nothing.
#include <sys/stat.h>

#include <ostream>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "platform/links/byte_device_link.h"

namespace k1::testing {
namespace {

struct refused_port {
  const char* title;
  std::string command;  // for sh; PROGRAM stands for the built program
  std::string line;     // all the terminal shows
};

void PrintTo(const refused_port& c, std::ostream* out) { *out << c.title; }

std::string with_program(std::string command) {
  const std::string placeholder = "PROGRAM";
  return command.replace(command.find(placeholder), placeholder.size(), shell_quoted(built_program().string()));
}

std::vector<std::string> shown_lines(const std::vector<std::string>& rows) {
  std::vector<std::string> lines;
  for (std::string r : rows) {
    r.erase(r.find_last_not_of(' ') + 1);
    if (!r.empty()) lines.push_back(r);
  }
  return lines;
}

class refusing_a_port : public e2e_test, public ::testing::WithParamInterface<refused_port> {};

TEST_P(refusing_a_port, says_why_in_one_line_ends_with_status_2_and_leaves_the_bank_alone) {
  const refused_port& c = GetParam();
  bytes bank(15123);
  for (size_t i = 0; i < bank.size(); ++i) bank[i] = uint8_t(i * 7);
  write_file("BANK.K1", bank);
  std::filesystem::create_directory(directory() / "sounds");
  ASSERT_EQ(mkfifo((directory() / "k1.fifo").c_str(), 0600), 0);
  struct stat before {};
  ASSERT_EQ(stat((directory() / "BANK.K1").c_str(), &before), 0);

  ASSERT_NO_FATAL_FAILURE(start_command(with_program(c.command)));
  ASSERT_TRUE(ended_with(2));
  EXPECT_EQ(shown_lines(terminal().screen()), std::vector<std::string>{c.line}) << terminal().screen_text();
  EXPECT_EQ(file("BANK.K1"), bank);
  struct stat after {};
  ASSERT_EQ(stat((directory() / "BANK.K1").c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

INSTANTIATE_TEST_SUITE_P(
    named_on_the_command_line_or_in_the_environment, refusing_a_port,
    ::testing::Values(
        refused_port{"a_bank_file", "PROGRAM --midi BANK.K1",
                     "k1tonquill: --midi BANK.K1: a regular file, not a MIDI port"},
        refused_port{"a_bank_file_to_send_from_too", "PROGRAM --midi ./BANK.K1 S BANK.K1",
                     "k1tonquill: --midi ./BANK.K1: a regular file, not a MIDI port"},
        refused_port{"a_bank_file_in_the_variable", "env K1TONQUILL_MIDI=BANK.K1 PROGRAM",
                     "k1tonquill: K1TONQUILL_MIDI=BANK.K1: a regular file, not a MIDI port"},
        refused_port{"a_directory", "PROGRAM --midi sounds", "k1tonquill: --midi sounds: a directory, not a MIDI port"},
        refused_port{"a_directory_in_the_variable", "env K1TONQUILL_MIDI=./sounds PROGRAM",
                     "k1tonquill: K1TONQUILL_MIDI=./sounds: a directory, not a MIDI port"},
        refused_port{"nothing_there", "PROGRAM --midi ./ttyUSB0", "k1tonquill: --midi ./ttyUSB0: no such file"},
        refused_port{"a_fifo", "PROGRAM --midi k1.fifo", "k1tonquill: --midi k1.fifo: not a MIDI port or serial line"},
        refused_port{"dev_null", "PROGRAM --midi /dev/null",
                     "k1tonquill: --midi /dev/null: not a MIDI port or serial line"},
        refused_port{"the_controlling_terminal", "PROGRAM --midi /dev/tty",
                     "k1tonquill: --midi /dev/tty: the program's own terminal, not a MIDI port"},
        // Without a controlling terminal /dev/tty does not open at all.
        refused_port{"the_controlling_terminal_of_a_program_without_one", "setsid -w PROGRAM --midi /dev/tty",
                     "k1tonquill: --midi /dev/tty: not a serial line or MIDI port"},
        refused_port{"the_pty_multiplexer", "PROGRAM --midi /dev/ptmx",
                     "k1tonquill: --midi /dev/ptmx: not a serial line or MIDI port"},
        refused_port{"the_terminal_on_standard_input", "PROGRAM --midi /dev/stdin",
                     "k1tonquill: --midi /dev/stdin: the program's own terminal, not a MIDI port"}),
    [](const ::testing::TestParamInfo<refused_port>& e) { return std::string(e.param.title); });

using port_in_use = e2e_test;

// Another program has the port (here the test itself, through a link as
// the program's own): one line, status 2, as for any port that cannot be
// opened, and the other program's hold on it untouched.
TEST_F(port_in_use, is_named_busy_in_one_line_and_ends_with_status_2) {
  ASSERT_NO_FATAL_FAILURE(start_k1());
  const std::string device = k1().device();
  ASSERT_FALSE(device.empty());
  const byte_device_link holder(device);
  for (const std::string& command : {"PROGRAM --midi " + device, "env K1TONQUILL_MIDI=" + device + " PROGRAM"}) {
    SCOPED_TRACE(command);
    ASSERT_NO_FATAL_FAILURE(start_command(with_program(command)));
    ASSERT_TRUE(ended_with(2));
    const std::string named = command.starts_with("env") ? "K1TONQUILL_MIDI=" + device : "--midi " + device;
    EXPECT_EQ(shown_lines(terminal().screen()), std::vector<std::string>{"k1tonquill: " + named + ": port busy"})
        << terminal().screen_text();
  }
  EXPECT_TRUE(holder.is_open());
}

}  // namespace
}  // namespace k1::testing
