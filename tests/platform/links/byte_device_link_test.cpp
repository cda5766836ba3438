/*
 * Runs a byte_device_link against real descriptors, a pseudo-terminal and a socket pair, with the
 * test holding the far end. The connection struct keeps both sides alive, and the makers in the
 * transports table let one test body run over either kind. The receiving helpers poll with a
 * deadline, so a link that loses bytes fails a comparison instead of hanging the run. Other tests
 * cover reopening by path, raw mode and its restoring, a full send queue and the error for a
 * missing device.
 */
#include "platform/links/byte_device_link.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/links/tty_restore_hooks.h"
#include "support/test_machine.h"

namespace k1 {
namespace {

using bytes = std::vector<uint8_t>;

// Generous: only a broken link ever gets near it, and then the test fails.
constexpr auto give_up_after = std::chrono::seconds(10);

bool expired(std::chrono::steady_clock::time_point start) {
  return std::chrono::steady_clock::now() - start > give_up_after;
}

// All 256 values, so that control characters a terminal would act on, such as 0x03, 0x0D, 0x11 and
// 0x13, are among those that must pass unchanged.
bytes every_byte_value() {
  bytes all(256);
  for (size_t i = 0; i < all.size(); ++i) all[i] = uint8_t(i);
  return all;
}

// Reads `count` bytes from a plain descriptor, waiting for them.
bytes read_from(int fd, size_t count) {
  bytes got;
  const auto start = std::chrono::steady_clock::now();
  while (got.size() < count && !expired(start)) {
    pollfd p{fd, POLLIN, 0};
    // A timeout or an interrupted poll goes round again; the 100 ms slices let the deadline be
    // checked even when nothing arrives.
    if (poll(&p, 1, 100) <= 0) continue;
    uint8_t buffer[512];
    // Asks for no more than is still missing, so bytes beyond count stay in the descriptor for a
    // later read.
    const ssize_t n = read(fd, buffer, std::min(sizeof buffer, count - got.size()));
    if (n > 0) got.insert(got.end(), buffer, buffer + n);
    // Zero is the end of the stream, after which no more can come; the short result then fails the
    // caller's comparison.
    if (n == 0) break;
  }
  return got;
}

// What is waiting on a descriptor now, without waiting for more.
bytes read_waiting(int fd) {
  bytes got;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return got;
    uint8_t buffer[512];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return got;
    got.insert(got.end(), buffer, buffer + n);
  }
}

void write_to(int fd, const bytes& data) {
  size_t done = 0;
  const auto start = std::chrono::steady_clock::now();
  while (done < data.size() && !expired(start)) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n > 0) done += size_t(n);
  }
  ASSERT_EQ(done, data.size());
}

// Takes `count` bytes from the link the way the card does: wait on its
// descriptor, then receive what is there.
bytes receive_from(byte_device_link& link, size_t count) {
  bytes got;
  const auto start = std::chrono::steady_clock::now();
  while (got.size() < count && link.is_open() && !expired(start)) {
    pollfd p{link.fd(), POLLIN, 0};
    // The receive below runs whatever poll says, since it is also what notices a closed far side
    // and makes is_open false, which ends the loop.
    poll(&p, 1, 100);
    uint8_t buffer[512];
    const size_t n = link.receive(0.0, buffer, sizeof buffer);
    got.insert(got.end(), buffer, buffer + n);
  }
  return got;
}

// A pseudo-terminal pair; the link gets the slave by its path.
struct pty_pair {
  pty_pair() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    // ptsname returns a pointer to storage that a later call may overwrite, so the name is copied
    // into the string at once; two pairs can then exist together.
    slave_path = ptsname(master);
  }
  ~pty_pair() { close_master(); }
  // May be called more than once: master becomes -1 after the first close, so the destructor
  // cannot close a number that has since been reused.
  void close_master() {
    if (master >= 0) close(master);
    master = -1;
  }
  int master = -1;
  std::string slave_path;
};

// The mode belongs to the terminal, not to a descriptor, so opening the slave a second time shows
// what the link has set on it.
termios mode_of(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
  termios mode{};
  EXPECT_EQ(tcgetattr(fd, &mode), 0);
  close(fd);
  return mode;
}

// A link and the descriptor at the other end of it.
struct connection {
  // Members are destroyed in reverse order, so the link goes before the pair and still has an open
  // master when it puts the terminal's mode back.
  std::unique_ptr<pty_pair> pty;
  std::unique_ptr<byte_device_link> link;
  int peer = -1;
  int own_peer = -1;  // closed at the end when the test made it
  ~connection() {
    if (own_peer >= 0) close(own_peer);
  }
};

std::unique_ptr<connection> over_a_pty() {
  auto c = std::make_unique<connection>();
  c->pty = std::make_unique<pty_pair>();
  c->link = std::make_unique<byte_device_link>(c->pty->slave_path);
  c->peer = c->pty->master;
  return c;
}

std::unique_ptr<connection> over_a_socketpair() {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return nullptr;
  auto c = std::make_unique<connection>();
  c->link = std::make_unique<byte_device_link>(ends[0], "socket");
  c->peer = c->own_peer = ends[1];
  return c;
}

struct transport {
  const char* what;
  std::function<std::unique_ptr<connection>()> make;
};

const transport transports[] = {{"pty", over_a_pty}, {"socketpair", over_a_socketpair}};

TEST(byte_device_link, carries_every_byte_value_both_ways_unchanged) {
  for (const transport& t : transports) {
    SCOPED_TRACE(t.what);
    std::unique_ptr<connection> c = t.make();
    ASSERT_TRUE(c && c->link->is_open());
    const bytes all = every_byte_value();
    for (uint8_t b : all) ASSERT_TRUE(c->link->send(b, 0.0));
    c->link->drain();
    EXPECT_EQ(read_from(c->peer, all.size()), all);
    write_to(c->peer, all);
    EXPECT_EQ(receive_from(*c->link, all.size()), all);
  }
}

TEST(byte_device_link, a_closed_far_side_reads_as_silence_and_refuses_bytes) {
  for (const transport& t : transports) {
    SCOPED_TRACE(t.what);
    std::unique_ptr<connection> c = t.make();
    ASSERT_TRUE(c);
    uint8_t buffer[16];
    // Nothing waiting is not the end.
    EXPECT_EQ(c->link->receive(0.0, buffer, sizeof buffer), 0u);
    EXPECT_TRUE(c->link->is_open());
    if (c->pty) {
      c->pty->close_master();
    } else {
      close(c->own_peer);
      c->own_peer = -1;
    }
    // This receive is what discovers the closure. It returns 0 just as for silence, so only
    // is_open and fd tell the two apart.
    EXPECT_EQ(c->link->receive(0.0, buffer, sizeof buffer), 0u);
    EXPECT_FALSE(c->link->is_open());
    EXPECT_EQ(c->link->fd(), -1);
    EXPECT_EQ(c->link->receive(0.0, buffer, sizeof buffer), 0u);
    EXPECT_FALSE(c->link->send(0xF0, 0.0));
  }
}

TEST(byte_device_link, a_device_that_comes_back_is_opened_again_by_the_next_send) {
  testing::temp_dir dir;
  const std::filesystem::path port = dir.path() / "midi";
  auto first = std::make_unique<pty_pair>();
  // The link is given the symlink's path, so the same name can later point at a different slave,
  // as when a device returns.
  std::filesystem::create_symlink(first->slave_path, port);
  byte_device_link link(port.string());

  first->close_master();
  uint8_t buffer[16];
  EXPECT_EQ(link.receive(0.0, buffer, sizeof buffer), 0u);
  // The symlink still names the slave of the closed pair, so there is nothing to reopen yet and
  // the byte is refused.
  EXPECT_FALSE(link.send(0xF0, 0.0));

  // Plugged in again, under the same name.
  pty_pair second;
  std::filesystem::remove(port);
  std::filesystem::create_symlink(second.slave_path, port);
  EXPECT_TRUE(link.send(0xF0, 0.0));
  EXPECT_TRUE(link.send(0xF7, 0.0));
  EXPECT_TRUE(link.is_open());
  EXPECT_EQ(read_from(second.master, 2), bytes({0xF0, 0xF7}));
}

TEST(byte_device_link, a_terminal_goes_raw_while_open_and_is_put_back_after) {
  pty_pair pty;
  const termios before = mode_of(pty.slave_path);
  // The terminal must start in line mode, or the check below that ICANON is cleared would pass
  // without the link doing anything.
  ASSERT_TRUE(before.c_lflag & ICANON);
  {
    byte_device_link link(pty.slave_path);
    EXPECT_EQ(link.speed(), byte_device_link::line_speed::pseudo_terminal);
    const termios raw = mode_of(pty.slave_path);
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | PARMRK), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    EXPECT_EQ(raw.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(raw.c_cflag & (CRTSCTS | PARENB), 0u);
    EXPECT_TRUE(raw.c_cflag & CLOCAL);
  }
  const termios after = mode_of(pty.slave_path);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
}

// The registry a crash handler uses sees the mode to put back.
struct seen_registry {
  static inline int registered = -1;
  static inline tcflag_t lflag = 0;
  static inline int unregistered = -1;
  static bool add(int fd, const termios& mode) {
    registered = fd;
    lflag = mode.c_lflag;
    return true;
  }
  static void remove(int fd) { unregistered = fd; }
};

TEST(byte_device_link, a_terminal_is_registered_for_restoring_on_a_crash) {
  set_tty_restore_hooks({&seen_registry::add, &seen_registry::remove});
  pty_pair pty;
  const termios before = mode_of(pty.slave_path);
  int fd = -1;
  {
    byte_device_link link(pty.slave_path);
    fd = link.fd();
    EXPECT_EQ(seen_registry::registered, fd);
    EXPECT_EQ(seen_registry::lflag, before.c_lflag);
    // Still at its initial -1: the mode must stay registered for as long as the link is open.
    EXPECT_EQ(seen_registry::unregistered, -1);
  }
  EXPECT_EQ(seen_registry::unregistered, fd);
  set_tty_restore_hooks({});

  // A socket is no terminal: nothing to register.
  seen_registry::registered = -1;
  set_tty_restore_hooks({&seen_registry::add, &seen_registry::remove});
  std::unique_ptr<connection> c = over_a_socketpair();
  EXPECT_EQ(seen_registry::registered, -1);
  EXPECT_EQ(c->link->speed(), byte_device_link::line_speed::not_a_terminal);
  set_tty_restore_hooks({});
}

TEST(byte_device_link, a_far_side_that_never_reads_makes_send_report_the_loss) {
  std::unique_ptr<connection> c = over_a_socketpair();
  ASSERT_TRUE(c);
  const int small = 1024;
  setsockopt(c->link->fd(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(c->peer, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  bool refused = false;
  // The cap of 1 << 22, or 4,194,304 sends, keeps a link that never refuses from looping forever;
  // with buffers this small the refusal is expected far sooner.
  for (int i = 0; i < 1 << 22 && !refused; ++i) refused = !c->link->send(0x55, 0.0);
  EXPECT_TRUE(refused);
  // Full is not gone: once read, it takes bytes again.
  EXPECT_TRUE(c->link->is_open());
  // Reading empties the queue, which makes room for the last send.
  EXPECT_FALSE(read_waiting(c->peer).empty());
  EXPECT_TRUE(c->link->send(0x55, 0.0));
}

TEST(byte_device_link, a_device_that_cannot_be_opened_is_named_in_the_error) {
  try {
    byte_device_link link("/nonexistent/midiC9D9");
    FAIL() << "opened a device that does not exist";
  } catch (const std::runtime_error& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("/nonexistent/midiC9D9"), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace k1
