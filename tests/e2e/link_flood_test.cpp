// A link that delivers far faster than MIDI: a burst ahead of a dump, and
// a far side that never stops sending. The program's memory stays
// bounded, the next receive is exact, and neither start-up nor the ways
// out of the program wait on what the link does.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>

#include "e2e_fixture.h"

namespace k1::testing {
namespace {

// Peak resident memory of a process in kB, from /proc; -1 when unknown.
long peak_memory_kb(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

TEST_F(e2e_test, a_burst_ahead_of_a_dump_leaves_memory_bounded_and_the_next_receive_exact) {
  // Two million bytes held would be tens of megabytes; the card keeps 8192.
  ASSERT_NO_FATAL_FAILURE(start("burst=2000000"));
  ASSERT_TRUE(at_main_menu());
  const int pid = terminal().program_pid();
  const long before = peak_memory_kb(pid);
  ASSERT_GT(before, 0);

  ASSERT_TRUE(receive(multi_internal, "FIRST"));
  const long after = peak_memory_kb(pid);
  EXPECT_LT(after - before, 8 * 1024) << "peak memory went from " << before << " kB to " << after << " kB";
  ASSERT_TRUE(receive(multi_internal, "SECOND"));
  exit_through_dialog();
  ASSERT_TRUE(ended_with(0));

  const bytes expected = bank_file_from_k1(0x00, 0x40);
  ASSERT_EQ(expected.size(), 2442u);
  const bytes second = file("SECOND.K1");
  ASSERT_EQ(second.size(), expected.size());
  EXPECT_EQ(records_of(second), records_of(expected));
  // Whatever became of the dump behind the burst, no other bank was saved.
  const bytes first = file("FIRST.K1");
  if (!first.empty()) {
    EXPECT_EQ(records_of(first), records_of(expected));
  }
}

// The far side of a pty that writes as fast as the pty takes bytes, for as
// long as it lives: real-time bytes, notes and unfinished dumps.
class endless_source {
 public:
  endless_source() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    path_ = ptsname(master_);
    // Kept open here, so the pty never hangs up while the program opens it.
    slave_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios mode{};
    tcgetattr(slave_, &mode);
    cfmakeraw(&mode);
    tcsetattr(slave_, TCSANOW, &mode);
    writer_ = std::thread([this] { write_forever(); });
  }
  ~endless_source() {
    stop_ = true;
    if (writer_.joinable()) writer_.join();
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  endless_source(const endless_source&) = delete;
  endless_source& operator=(const endless_source&) = delete;

  const std::string& path() const { return path_; }

 private:
  void write_forever() {
    const uint8_t pattern[] = {0xFE, 0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, 0x11, 0x22, 0x90, 0x3C, 0x40, 0xF8, 0x7F};
    bytes block;
    while (block.size() < 4096) block.insert(block.end(), std::begin(pattern), std::end(pattern));
    while (!stop_) {
      pollfd p{master_, POLLOUT, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      (void)write(master_, block.data(), block.size());
    }
  }

  int master_ = -1;
  int slave_ = -1;
  std::string path_;
  std::atomic<bool> stop_{false};
  std::thread writer_;
};

struct way_out {
  const char* title;
  int signal_number;
  bool by_ctrl_c;
};

void PrintTo(const way_out& w, std::ostream* out) { *out << w.title; }

class endless_link : public e2e_test, public ::testing::WithParamInterface<way_out> {};

TEST_P(endless_link, start_up_comes_to_the_main_menu_and_the_program_still_ends) {
  const way_out& w = GetParam();
  endless_source source;
  ASSERT_FALSE(source.path().empty()) << "no pty";
  ASSERT_NO_FATAL_FAILURE(start_on(source.path()));
  ASSERT_TRUE(at_main_menu());
  // Keys still work, and what pours in is not kept.
  const int pid = terminal().program_pid();
  const long before = peak_memory_kb(pid);
  ASSERT_GT(before, 0);
  press({"R", "Enter"});
  ASSERT_TRUE(shows("Quit Receive"));
  press({"Q", "Enter"});
  ASSERT_TRUE(no_longer_shows("Quit Receive"));
  ASSERT_TRUE(at_main_menu());
  const long after = peak_memory_kb(pid);
  EXPECT_LT(after - before, 8 * 1024) << "peak memory went from " << before << " kB to " << after << " kB";
  if (w.by_ctrl_c) {
    press({"C-c"});
  } else {
    terminal().signal(w.signal_number);
  }
  ASSERT_TRUE(ended_with(128 + w.signal_number));
}

INSTANTIATE_TEST_SUITE_P(whatever_the_link_does, endless_link,
                         ::testing::Values(way_out{"sigterm", SIGTERM, false}, way_out{"sighup", SIGHUP, false},
                                           way_out{"ctrl_c", SIGINT, true}),
                         [](const ::testing::TestParamInfo<way_out>& w) { return std::string(w.param.title); });

}  // namespace
}  // namespace k1::testing
