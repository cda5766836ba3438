#include "platform/links/midi_ports.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/links/byte_device_link.h"
#include "platform/links/port_listing.h"

namespace k1 {
namespace {

TEST(midi_ports, names_go_to_alsa_and_paths_to_the_byte_device_link) {
  struct name_case {
    const char* name;
    // Passed in, not looked up, so the table doesn't depend on the files of the machine. It
    // decides for a name without a slash: "k1.pty" is a byte device when such a file exists and an
    // ALSA name otherwise. A path with a slash is a byte device even when this is false.
    bool names_a_file;
    port_kind kind;
  };
  const name_case cases[] = {
      {"hw:1,0,0", false, port_kind::alsa},
      {"hw:1,0", false, port_kind::alsa},
      {"hw:CARD=UM1,DEV=0", false, port_kind::alsa},
      {"virtual", false, port_kind::alsa},
      {"virtual:MERGE=0", false, port_kind::alsa},
      {"default", false, port_kind::alsa},
      {"/dev/snd/midiC1D0", true, port_kind::byte_device},
      {"/dev/ttyUSB0", false, port_kind::byte_device},
      {"/dev/pts/7", true, port_kind::byte_device},
      {"./k1.pty", false, port_kind::byte_device},
      {"k1.pty", true, port_kind::byte_device},
      {"k1.pty", false, port_kind::alsa},
  };
  for (const name_case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(classify_midi_port(c.name, c.names_a_file), c.kind);
  }
}

TEST(midi_ports, alsa_names_and_raw_midi_nodes_give_card_and_device) {
  EXPECT_EQ(alsa_port_name(1, 0, 0), "hw:1,0,0");
  EXPECT_EQ(alsa_port_name(12, 3, 15), "hw:12,3,15");
  struct parse_case {
    const char* text;
    std::optional<std::pair<int, int>> alsa;
    std::optional<std::pair<int, int>> node;
  };
  using cd = std::pair<int, int>;
  const parse_case cases[] = {
      {"hw:1,0,0", cd{1, 0}, std::nullopt},        {"hw:2,3", cd{2, 3}, std::nullopt},
      {"hw:10,11,2", cd{10, 11}, std::nullopt},    {"hw:1", std::nullopt, std::nullopt},
      {"hw:1,", std::nullopt, std::nullopt},       {"hw:1,0,", std::nullopt, std::nullopt},
      {"hw:1,0,0,0", std::nullopt, std::nullopt},  {"hw:-1,0", std::nullopt, std::nullopt},
      {"hw:CARD=UM1", std::nullopt, std::nullopt}, {"virtual", std::nullopt, std::nullopt},
      {"midiC1D0", std::nullopt, cd{1, 0}},        {"midiC12D3", std::nullopt, cd{12, 3}},
      {"midiC1", std::nullopt, std::nullopt},      {"midiC1D", std::nullopt, std::nullopt},
      {"midiCxD0", std::nullopt, std::nullopt},    {"midiC1D0x", std::nullopt, std::nullopt},
      {"pcmC0D0p", std::nullopt, std::nullopt},    {"controlC0", std::nullopt, std::nullopt},
  };
  for (const parse_case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(alsa_card_device(c.text), c.alsa);
    EXPECT_EQ(raw_midi_node(c.text), c.node);
  }
}

TEST(midi_ports, a_device_path_opens_a_byte_device_link) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  // ptsname returns static storage that a later call may overwrite, so the path is copied.
  const std::string path = ptsname(master);
  {
    // The inner block destroys the link before the master is closed.
    const std::unique_ptr<midi_link> link = open_midi_port(path);
    ASSERT_NE(dynamic_cast<byte_device_link*>(link.get()), nullptr);
    EXPECT_EQ(link->name(), path);
    EXPECT_GE(link->fd(), 0);
  }
  close(master);
}

TEST(midi_ports, a_port_that_cannot_be_opened_gives_one_line_naming_it) {
  for (const char* name : {"hw:97,0,0", "/nonexistent/midiC1D0", "no_such_alsa_name", ""}) {
    SCOPED_TRACE(name);
    try {
      open_midi_port(name);
      FAIL() << "opened " << name;
    } catch (const std::runtime_error& e) {
      const std::string message = e.what();
      // For the empty name this holds with any message, since find("") returns 0; that case tests
      // just the exception and the single line.
      EXPECT_NE(message.find(name), std::string::npos) << message;
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
  }
}

TEST(midi_ports, the_environment_names_the_default_port) {
  const char* before = getenv("K1TONQUILL_MIDI");
  // Copied at once, because the setenv calls below may invalidate the pointer from getenv. After
  // them, before is tested for null and no longer read.
  const std::string saved = before ? before : "";
  setenv("K1TONQUILL_MIDI", "hw:3,0,0", 1);
  EXPECT_EQ(default_midi_port(), "hw:3,0,0");
  // Set but empty is not set: the first hardware port, if any, or none.
  setenv("K1TONQUILL_MIDI", "", 1);
  // The expected port comes from the machine's own list, so the test holds with or without MIDI
  // hardware.
  const std::vector<std::string> ports = list_midi_ports();
  EXPECT_EQ(default_midi_port(), ports.empty() ? std::string() : ports.front());
  if (before) {
    setenv("K1TONQUILL_MIDI", saved.c_str(), 1);
  } else {
    unsetenv("K1TONQUILL_MIDI");
  }
}

}  // namespace
}  // namespace k1
