// k1emu: the emulated K1 on a byte device, so the real program can be run
// end to end against it with --midi PATH.
//
//   k1emu --device PATH [--options TEXT] [--verbose]   serve on a device (the slave of a pty, a serial line)
//   k1emu --fd N [--options TEXT] [--verbose]          serve on an inherited descriptor
//   k1emu --pty [--options TEXT] [--verbose]           make a pty, print its path, serve on it
//
// --log PATH appends every byte received outside System Exclusive
// messages (program changes, notes; real-time bytes left out) to PATH as
// it comes, for a test to see what was played.
//
// TEXT takes the words of --emulate (nocard, protect, silent, stall=N,
// sensing, fast, wrongbank, badrecord=N, echo, late=MS, burst=N,
// panel=K1SLOT; irq=N is accepted and means nothing here). Bytes go both
// ways at the pace of the MIDI wire. It ends when the device goes away, or
// on SIGINT, SIGTERM or SIGHUP; the pty of --pty stays up until then.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/links/byte_device_link.h"
#include "platform/links/emulated_k1.h"

namespace {

constexpr int status_usage = 2;
constexpr int status_failed = 1;

volatile std::sig_atomic_t stop_signal = 0;

void note_stop(int signal) { stop_signal = signal; }

struct arguments {
  std::string device;
  int fd = -1;
  bool pty = false;
  std::string options;
  bool verbose = false;
  std::string log;
};

void usage() {
  std::fputs(
      "usage: k1emu (--device PATH | --fd N | --pty) [--options TEXT] [--log PATH] [--verbose]\n"
      "  serves the emulated K1 on a byte device at the pace of the MIDI wire\n"
      "  --pty makes a pseudo-terminal and prints the path to give to --midi\n"
      "  TEXT: comma-separated nocard, protect, silent, stall=N, sensing, fast,\n"
      "        wrongbank, badrecord=N, echo, late=MS, burst=N, panel=K1SLOT\n"
      "  --log PATH appends the bytes received outside SysEx to PATH\n",
      stderr);
}

std::optional<arguments> parse(int argc, char** argv) {
  arguments a;
  int ways = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    const bool has_value = i + 1 < argc;
    if (word == "--device" && has_value) {
      a.device = argv[++i];
      ++ways;
    } else if (word == "--fd" && has_value) {
      char* end = nullptr;
      const long fd = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || fd < 0 || fd > 65535) return std::nullopt;
      a.fd = int(fd);
      ++ways;
    } else if (word == "--pty") {
      a.pty = true;
      ++ways;
    } else if (word == "--options" && has_value) {
      a.options = argv[++i];
    } else if (word.starts_with("--options=")) {
      a.options = word.substr(10);
    } else if (word == "--log" && has_value) {
      a.log = argv[++i];
    } else if (word == "--verbose") {
      a.verbose = true;
    } else {
      return std::nullopt;
    }
  }
  if (ways != 1) return std::nullopt;
  return a;
}

void show_message(const std::vector<uint8_t>& m) {
  std::string text = "k1emu: received";
  const size_t shown = std::min<size_t>(m.size(), 12);
  for (size_t i = 0; i < shown; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02X", m[i]);
    text += hex;
  }
  if (shown < m.size()) text += " ... " + std::to_string(m.size()) + " bytes";
  std::fprintf(stderr, "%s\n", text.c_str());
}

// A pty whose slave this process keeps open in raw mode, so the program
// may come and go without the pty hanging up, and no byte is ever echoed.
struct own_pty {
  int master = -1;
  int slave = -1;
  std::string path;
};

own_pty make_pty() {
  own_pty p;
  p.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (p.master < 0 || grantpt(p.master) != 0 || unlockpt(p.master) != 0) {
    throw std::runtime_error(std::string("cannot make a pty: ") + std::strerror(errno));
  }
  p.path = ptsname(p.master);
  p.slave = open(p.path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (p.slave < 0) throw std::runtime_error("cannot open " + p.path + ": " + std::strerror(errno));
  termios mode{};
  tcgetattr(p.slave, &mode);
  cfmakeraw(&mode);
  tcsetattr(p.slave, TCSANOW, &mode);
  return p;
}

std::unique_ptr<k1::byte_device_link> open_link(const arguments& a, own_pty& pty) {
  if (a.pty) {
    pty = make_pty();
    auto link = std::make_unique<k1::byte_device_link>(pty.master, pty.path);
    std::printf("%s\n", pty.path.c_str());
    std::fflush(stdout);
    return link;
  }
  if (a.fd >= 0) return std::make_unique<k1::byte_device_link>(a.fd, "descriptor " + std::to_string(a.fd));
  return std::make_unique<k1::byte_device_link>(a.device);
}

// Sleeps until `fd` turns readable or `seconds` have passed.
void wait_for(int fd, double seconds) {
  pollfd p{fd, POLLIN, 0};
  const double s = std::clamp(seconds, 0.0, 1.0);
  timespec t{};
  t.tv_sec = time_t(s);
  t.tv_nsec = long((s - double(t.tv_sec)) * 1e9);
  ppoll(&p, fd >= 0 ? 1 : 0, &t, nullptr);
}

// The bytes of channel messages, each written out as it comes.
class channel_log {
 public:
  explicit channel_log(const std::string& path) {
    if (!path.empty()) fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (!path.empty() && fd_ < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
  }
  ~channel_log() {
    if (fd_ >= 0) close(fd_);
  }
  channel_log(const channel_log&) = delete;
  channel_log& operator=(const channel_log&) = delete;

  void take(const uint8_t* bytes, size_t n) {
    if (fd_ < 0) return;
    std::vector<uint8_t> kept;
    for (size_t i = 0; i < n; ++i) {
      const uint8_t b = bytes[i];
      if (b >= 0xF8) continue;  // real time, inside a message or not
      if (b == 0xF0) {
        in_sysex_ = true;
        continue;
      }
      if (in_sysex_) {
        if (b < 0x80) continue;
        // Any status byte ends it; one other than F7 starts the next message.
        in_sysex_ = false;
        if (b == 0xF7) continue;
      }
      kept.push_back(b);
    }
    if (!kept.empty() && write(fd_, kept.data(), kept.size()) != ssize_t(kept.size())) {
      std::fprintf(stderr, "k1emu: the log lost %zu bytes\n", kept.size());
    }
  }

 private:
  int fd_ = -1;
  bool in_sysex_ = false;
};

int serve(k1::byte_device_link& link, k1::emulated_k1& synth, const k1::clock& time, bool verbose, channel_log& log) {
  double wire_in = time.now();
  size_t messages_shown = 0;
  unsigned long lost = 0;
  uint8_t buffer[512];
  while (stop_signal == 0 && link.is_open()) {
    const double now = time.now();
    // A burst read from the device came over the wire one byte after another.
    const size_t got = link.receive(now, buffer, sizeof buffer);
    log.take(buffer, got);
    for (size_t i = 0; i < got; ++i) {
      const double when = std::max(now - k1::midi_byte_seconds, wire_in);
      synth.send(buffer[i], when);
      wire_in = when + k1::midi_byte_seconds;
    }
    for (; verbose && messages_shown < synth.received_messages().size(); ++messages_shown) {
      show_message(synth.received_messages()[messages_shown]);
    }
    // What is due goes out in one write; a burst leaves as fast as the
    // device takes it.
    const size_t due = synth.receive(now, buffer, sizeof buffer);
    if (due > 0) lost += due - link.send_block(buffer, due, now);
    if (got == sizeof buffer || due == sizeof buffer || !link.is_open()) continue;
    const double next = synth.next_arrival();
    wait_for(link.fd(), next == k1::never ? 1.0 : next - time.now());
  }
  if (lost > 0) std::fprintf(stderr, "k1emu: %lu bytes could not be sent to %s\n", lost, link.name().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<arguments> a = parse(argc, argv);
  if (!a) {
    usage();
    return status_usage;
  }
  const std::optional<k1::k1_options> options = k1::parse_k1_options(a->options);
  if (!options) {
    std::fprintf(stderr, "k1emu: bad options \"%s\"\n", a->options.c_str());
    return status_usage;
  }
  struct sigaction action {};
  action.sa_handler = note_stop;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  try {
    own_pty pty;
    std::unique_ptr<k1::byte_device_link> link = open_link(*a, pty);
    k1::monotonic_clock time;
    k1::emulated_k1 synth(time, *options);
    channel_log log(a->log);
    const int status = serve(*link, synth, time, a->verbose, log);
    link.reset();
    if (pty.slave >= 0) close(pty.slave);
    return status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "k1emu: %s\n", e.what());
    return status_failed;
  }
}
