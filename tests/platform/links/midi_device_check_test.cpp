// Which opened paths may carry MIDI, and what the user is told about the
// ones that may not. Nothing refused is ever written to.
#include "platform/links/midi_device_check.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/links/byte_device_link.h"
#include "platform/links/midi_port_error.h"
#include "platform/links/midi_ports.h"
#include "support/test_machine.h"

namespace k1 {
namespace {

using bytes = std::vector<uint8_t>;

const bytes bank_bytes = {0x42, 0x41, 0x4E, 0x4B, 0xF0, 0x40, 0x00, 0x20, 0xF7, 0x00};

// A pty whose slave stands for a serial line.
struct pty_pair {
  pty_pair() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    slave_path = ptsname(master);
  }
  ~pty_pair() {
    if (master >= 0) close(master);
  }
  int master = -1;
  std::string slave_path;
};

// Whatever a case opened, closed at the end.
struct opened {
  std::vector<int> fds;
  std::unique_ptr<pty_pair> pty;
  std::unique_ptr<pty_pair> other_pty;
  ~opened() {
    for (int fd : fds) close(fd);
  }
  int keep(int fd) {
    fds.push_back(fd);
    return fd;
  }
};

int open_slave(opened& o) {
  o.pty = std::make_unique<pty_pair>();
  return o.keep(open(o.pty->slave_path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY));
}

TEST(midi_device_check, only_terminals_other_than_the_own_one_and_raw_midi_nodes_are_midi_lines) {
  testing::temp_dir dir;
  const std::string bank = dir.write("BANK.K1", bank_bytes).string();
  const std::string fifo = (dir.path() / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  struct descriptor_case {
    const char* what;
    std::function<int(opened&)> open_it;
    std::function<std::vector<int>(opened&)> own;  // the program's own terminal fds
    midi_device_kind kind;
  };
  const auto none = [](opened&) { return std::vector<int>{}; };
  const descriptor_case cases[] = {
      {"a regular file", [&](opened& o) { return o.keep(open(bank.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY)); }, none,
       midi_device_kind::regular_file},
      {"a directory", [&](opened& o) { return o.keep(open(dir.path().c_str(), O_RDONLY | O_DIRECTORY)); }, none,
       midi_device_kind::directory},
      {"a FIFO", [&](opened& o) { return o.keep(open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY)); }, none,
       midi_device_kind::other},
      {"a socket",
       [](opened& o) {
         int ends[2] = {-1, -1};
         if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return -1;
         o.keep(ends[1]);
         return o.keep(ends[0]);
       },
       none, midi_device_kind::other},
      {"/dev/null", [](opened& o) { return o.keep(open("/dev/null", O_RDWR | O_NONBLOCK | O_NOCTTY)); }, none,
       midi_device_kind::other},
      {"a pty", open_slave, none, midi_device_kind::terminal},
      // The same pty is the program's terminal when it runs on it.
      {"the own terminal", open_slave,
       [](opened& o) { return std::vector<int>{o.keep(open(o.pty->slave_path.c_str(), O_RDWR | O_NOCTTY))}; },
       midi_device_kind::own_terminal},
      // Another terminal on the standard descriptors does not make this one the program's.
      {"a pty beside the own terminal", open_slave,
       [](opened& o) {
         o.other_pty = std::make_unique<pty_pair>();
         return std::vector<int>{o.keep(open(o.other_pty->slave_path.c_str(), O_RDWR | O_NOCTTY))};
       },
       midi_device_kind::terminal},
  };
  for (const descriptor_case& c : cases) {
    SCOPED_TRACE(c.what);
    opened o;
    const int fd = c.open_it(o);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    const std::vector<int> own = c.own(o);
    EXPECT_EQ(kind_of_midi_device(fd, own), c.kind);
  }
}

// The judgement over what the descriptor told, for devices no test
// machine has: consoles, serial lines, USB adapters, raw MIDI nodes.
TEST(midi_device_check, only_pty_slaves_serial_lines_and_raw_midi_nodes_may_carry_midi) {
  using type = midi_device_facts::file_type;
  const auto tty = [](unsigned major, unsigned minor) {
    midi_device_facts f;
    f.type = type::character_device;
    f.major = major;
    f.minor = minor;
    f.is_terminal = true;
    return f;
  };
  const auto with = [](midi_device_facts f, auto change) {
    change(f);
    return f;
  };
  const auto serial = [](midi_device_facts& f) { f.answers_serial = true; };
  const auto own = [](midi_device_facts& f) { f.is_own_terminal = true; };
  midi_device_facts raw_midi;
  raw_midi.type = type::character_device;
  raw_midi.major = 116;
  raw_midi.minor = 8;
  raw_midi.answers_raw_midi = true;
  midi_device_facts regular;
  regular.type = type::regular;
  midi_device_facts directory;
  directory.type = type::directory;

  struct facts_case {
    const char* what;
    midi_device_facts facts;
    midi_device_kind kind;
    const char* refusal;
  };
  const facts_case cases[] = {
      {"/dev/pts/3", tty(136, 3), midi_device_kind::terminal, ""},
      {"/dev/pts/300 (a later major)", tty(137, 44), midi_device_kind::terminal, ""},
      {"/dev/ttyp0 (a BSD-style pty's slave)", tty(3, 0), midi_device_kind::terminal, ""},
      {"/dev/ttyS0", with(tty(4, 64), serial), midi_device_kind::terminal, ""},
      {"/dev/ttyAMA0", with(tty(204, 64), serial), midi_device_kind::terminal, ""},
      {"/dev/ttyACM0, no TIOCGSERIAL", tty(166, 0), midi_device_kind::terminal, ""},
      {"/dev/ttyUSB0, no TIOCGSERIAL", tty(188, 0), midi_device_kind::terminal, ""},
      {"/dev/snd/midiC1D0", raw_midi, midi_device_kind::raw_midi, ""},
      {"/dev/console", tty(5, 1), midi_device_kind::console, "a console, not a MIDI port"},
      {"/dev/console, answering TIOCGSERIAL", with(tty(5, 1), serial), midi_device_kind::console,
       "a console, not a MIDI port"},
      {"/dev/tty0", tty(4, 0), midi_device_kind::console, "a console, not a MIDI port"},
      {"/dev/tty63", tty(4, 63), midi_device_kind::console, "a console, not a MIDI port"},
      {"/dev/tty1, the program's own", with(tty(4, 1), own), midi_device_kind::console, "a console, not a MIDI port"},
      {"/dev/tty", tty(5, 0), midi_device_kind::other_terminal, "not a serial line or MIDI port"},
      {"/dev/tty, the program's own", with(tty(5, 0), own), midi_device_kind::own_terminal,
       "the program's own terminal, not a MIDI port"},
      {"/dev/ptmx", tty(5, 2), midi_device_kind::other_terminal, "not a serial line or MIDI port"},
      {"/dev/ptmx, on the program's own descriptors too", with(tty(5, 2), own), midi_device_kind::other_terminal,
       "not a serial line or MIDI port"},
      {"/dev/ptyp0 (a BSD-style pty's master)", tty(2, 0), midi_device_kind::other_terminal,
       "not a serial line or MIDI port"},
      {"a terminal of no serial driver", tty(240, 0), midi_device_kind::other_terminal,
       "not a serial line or MIDI port"},
      {"the program's own pty", with(tty(136, 3), own), midi_device_kind::own_terminal,
       "the program's own terminal, not a MIDI port"},
      {"the program's own serial line", with(with(tty(4, 64), serial), own), midi_device_kind::own_terminal,
       "the program's own terminal, not a MIDI port"},
      {"an ALSA node that is no raw MIDI one", with(raw_midi, [](midi_device_facts& f) { f.answers_raw_midi = false; }),
       midi_device_kind::other, "not a MIDI port or serial line"},
      {"a raw MIDI answer from another major", with(raw_midi, [](midi_device_facts& f) { f.major = 1; }),
       midi_device_kind::other, "not a MIDI port or serial line"},
      {"/dev/null", with(tty(1, 3), [](midi_device_facts& f) { f.is_terminal = false; }), midi_device_kind::other,
       "not a MIDI port or serial line"},
      {"a bank file", regular, midi_device_kind::regular_file, "a regular file, not a MIDI port"},
      {"a directory", directory, midi_device_kind::directory, "a directory, not a MIDI port"},
      {"a FIFO", midi_device_facts{}, midi_device_kind::other, "not a MIDI port or serial line"},
  };
  for (const facts_case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(judge_midi_device(c.facts), c.kind);
    EXPECT_EQ(refusal_of(c.kind), c.refusal);
  }
}

// The descriptor a link opened where a standard descriptor was closed is
// no witness of its own: it is not the program's terminal for being there.
TEST(midi_device_check, a_pty_on_a_freed_standard_descriptor_is_no_own_terminal) {
  pty_pair pty;
  ASSERT_FALSE(pty.slave_path.empty());
  const int fd = open(pty.slave_path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY);
  ASSERT_GE(fd, 0);
  const std::array<int, 1> own{fd};
  EXPECT_EQ(kind_of_midi_device(fd, own), midi_device_kind::terminal);
  close(fd);
}

// A terminal that stands for another, opened for real where the machine has it.
TEST(midi_device_check, the_pty_multiplexer_is_refused_and_left_unwritten) {
  if (access("/dev/ptmx", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/ptmx";
  try {
    open_midi_port("/dev/ptmx");
    ADD_FAILURE() << "opened /dev/ptmx";
  } catch (const midi_port_error& e) {
    EXPECT_EQ(e.reason(), "not a serial line or MIDI port");
  }
}

struct refused_path {
  const char* what;
  std::function<std::string(const testing::temp_dir&)> make;  // the path to give
  const char* reason;
};

TEST(midi_device_check, a_path_that_is_no_midi_port_is_refused_with_its_reason_and_left_as_it_was) {
  const refused_path cases[] = {
      {"a bank file", [](const testing::temp_dir& d) { return d.write("BANK.K1", bank_bytes).string(); },
       "a regular file, not a MIDI port"},
      {"a bank file by a name without a slash",
       [](const testing::temp_dir& d) {
         d.write("BANK.K1", bank_bytes);
         std::filesystem::current_path(d.path());
         return std::string("BANK.K1");
       },
       "a regular file, not a MIDI port"},
      {"a read-only bank file",
       [](const testing::temp_dir& d) {
         const std::filesystem::path p = d.write("BANK.K1", bank_bytes);
         chmod(p.c_str(), 0444);
         return p.string();
       },
       "a regular file, not a MIDI port"},
      {"a directory", [](const testing::temp_dir& d) { return d.path().string(); }, "a directory, not a MIDI port"},
      {"a name that does not exist", [](const testing::temp_dir& d) { return (d.path() / "ttyUSB9").string(); },
       "no such file"},
      {"a FIFO",
       [](const testing::temp_dir& d) {
         const std::string p = (d.path() / "fifo").string();
         mkfifo(p.c_str(), 0600);
         return p;
       },
       "not a MIDI port or serial line"},
      {"a listening socket",
       [](const testing::temp_dir& d) {
         const std::string p = (d.path() / "sock").string();
         const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::strncpy(address.sun_path, p.c_str(), sizeof address.sun_path - 1);
         EXPECT_EQ(bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
         EXPECT_EQ(listen(s, 1), 0);
         close(s);  // the socket's name stays, with nobody behind it
         return p;
       },
       "not a MIDI port or serial line"},
      {"/dev/null", [](const testing::temp_dir&) { return std::string("/dev/null"); },
       "not a MIDI port or serial line"},
  };
  const std::filesystem::path start = std::filesystem::current_path();
  for (const refused_path& c : cases) {
    SCOPED_TRACE(c.what);
    testing::temp_dir dir;
    const std::string path = c.make(dir);
    // Held open here: anything written into the FIFO would wait in it.
    const bool fifo = c.what == std::string("a FIFO");
    const int reader = fifo ? open(path.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    struct stat before {};
    stat(path.c_str(), &before);
    try {
      open_midi_port(path);
      ADD_FAILURE() << "opened " << path;
    } catch (const midi_port_error& e) {
      EXPECT_EQ(e.reason(), c.reason);
      EXPECT_EQ(std::string(e.what()), "cannot open MIDI port " + path + ": " + c.reason);
    }
    if (std::filesystem::is_regular_file(dir.path() / "BANK.K1")) {
      EXPECT_EQ(dir.read("BANK.K1"), bank_bytes);
      struct stat after {};
      stat(path.c_str(), &after);
      EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
      EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }
    if (reader >= 0) {
      uint8_t byte = 0;
      EXPECT_LE(read(reader, &byte, 1), 0) << "a byte was written into the FIFO";
      close(reader);
    }
    std::filesystem::current_path(start);
  }
}

TEST(midi_device_check, a_name_opened_again_after_the_device_went_is_judged_again) {
  testing::temp_dir dir;
  const std::filesystem::path port = dir.path() / "midi";
  auto pty = std::make_unique<pty_pair>();
  std::filesystem::create_symlink(pty->slave_path, port);
  byte_device_link link(port.string());
  pty.reset();
  uint8_t buffer[16];
  EXPECT_EQ(link.receive(0.0, buffer, sizeof buffer), 0u);
  ASSERT_FALSE(link.is_open());

  // Where the device was, a bank file now: the next send must not write it.
  const std::filesystem::path bank = dir.write("BANK.K1", bank_bytes);
  std::filesystem::remove(port);
  std::filesystem::create_symlink(bank, port);
  EXPECT_FALSE(link.send(0xF0, 0.0));
  EXPECT_FALSE(link.is_open());
  EXPECT_EQ(dir.read("BANK.K1"), bank_bytes);
}

TEST(midi_device_check, a_virtual_port_without_the_alsa_sequencer_says_so) {
  if (access("/dev/snd/seq", F_OK) == 0) GTEST_SKIP() << "this machine has the ALSA sequencer";
  for (const char* name : {"virtual", "virtual:MERGE=0"}) {
    SCOPED_TRACE(name);
    try {
      open_midi_port(name);
      ADD_FAILURE() << "opened " << name;
    } catch (const midi_port_error& e) {
      EXPECT_EQ(e.reason(), "the ALSA sequencer is missing (no /dev/snd/seq)");
    }
  }
  // A hardware port that is not there is no matter of the sequencer.
  try {
    open_midi_port("hw:97,0,0");
    ADD_FAILURE() << "opened hw:97,0,0";
  } catch (const midi_port_error& e) {
    EXPECT_EQ(e.reason().find("sequencer"), std::string::npos) << e.reason();
  }
}

// A port one link has is refused to the next, in the words the user
// sees, until the first lets go; however a process ends, its lock ends.
TEST(midi_device_check, a_port_a_link_has_is_busy_for_the_next_until_it_is_let_go) {
  pty_pair pty;
  ASSERT_FALSE(pty.slave_path.empty());
  auto first = std::make_unique<byte_device_link>(pty.slave_path);
  for (int round = 0; round < 2; ++round) {
    try {
      byte_device_link second(pty.slave_path);
      ADD_FAILURE() << "opened a port another link has";
    } catch (const midi_port_error& e) {
      EXPECT_EQ(e.reason(), "port busy");
      EXPECT_EQ(std::string(e.what()), "cannot open MIDI port " + pty.slave_path + ": port busy");
    }
  }
  // The port taken is the device, however it is named.
  const std::filesystem::path other_name =
      std::filesystem::temp_directory_path() / ("k1-port-" + std::to_string(getpid()));
  std::filesystem::remove(other_name);
  std::filesystem::create_symlink(pty.slave_path, other_name);
  EXPECT_THROW(byte_device_link{other_name.string()}, midi_port_error);
  first.reset();
  EXPECT_NO_THROW(byte_device_link{other_name.string()});
  std::filesystem::remove(other_name);
  EXPECT_NO_THROW(byte_device_link{pty.slave_path});
}

// A pty keeps TIOCEXCL for as long as its master lives, so a run killed
// outright would leave it shut: the lock alone guards it.
TEST(midi_device_check, a_pty_is_taken_by_its_lock_alone) {
  pty_pair pty;
  ASSERT_FALSE(pty.slave_path.empty());
  const byte_device_link link(pty.slave_path);
  int exclusive = -1;
  ASSERT_EQ(ioctl(link.fd(), TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0);
  // A program that takes no lock still opens it, as it did before.
  const int plain = open(pty.slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  EXPECT_GE(plain, 0);
  if (plain >= 0) close(plain);
}

TEST(midi_device_check, a_device_the_system_calls_busy_is_a_busy_port) {
  EXPECT_EQ(open_failure_of("/dev/snd/midiC1D0", EBUSY), "port busy");
}

// A descriptor handed over is no claim: nothing is locked or let go.
TEST(midi_device_check, a_handed_over_descriptor_leaves_the_device_free) {
  pty_pair pty;
  ASSERT_FALSE(pty.slave_path.empty());
  const int fd = open(pty.slave_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const byte_device_link handed(fd, "descriptor");
  EXPECT_NO_THROW(byte_device_link{pty.slave_path});
}

}  // namespace
}  // namespace k1
