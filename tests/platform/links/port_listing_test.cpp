#include "platform/links/port_listing.h"

#include <stdlib.h>

#include <fstream>

#include <gtest/gtest.h>

namespace k1 {
namespace {

alsa_subdevice subdevice(int card, int device, int sub, bool input, bool output, std::string name,
                         std::string subdevice_name) {
  return {card, device, sub, input, output, std::move(name), std::move(subdevice_name)};
}

struct listing_case {
  const char* what;
  // Filled in the order ALSA subdevices, raw MIDI nodes, serial lines.
  port_survey survey;
  std::string listing;
};

TEST(port_listing, lists_like_amidi_then_the_nodes_then_the_serial_lines) {
  const listing_case cases[] = {
      {"nothing at all", {}, ""},
      {"one port both ways",
       {{subdevice(1, 0, 0, true, true, "UM-ONE", "UM-ONE MIDI 1")}, {}, {}},
       "Dir Device    Name\n"
       "IO  hw:1,0,0  UM-ONE: UM-ONE MIDI 1\n"},
      {"one way only, names missing or the same",
       {{subdevice(1, 0, 0, true, true, "MPU-401 UART", ""),
         subdevice(1, 0, 1, true, false, "MPU-401 UART", "MPU-401 UART"),
         subdevice(2, 1, 0, false, true, "", "Port B")},
        {},
        {}},
       "Dir Device    Name\n"
       "IO  hw:1,0,0  MPU-401 UART\n"
       "I   hw:1,0,1  MPU-401 UART\n"
       " O  hw:2,1,0  Port B\n"},
      {"a long ALSA name pushes its name along",
       {{subdevice(12, 0, 10, true, true, "Hub", "")}, {}, {}},
       "Dir Device    Name\n"
       "IO  hw:12,0,10  Hub\n"},
      {"nodes with what ALSA says of their device, or without",
       {{subdevice(1, 0, 0, true, false, "Keys", "in"), subdevice(1, 0, 1, false, true, "Keys", "out")},
        {"/dev/snd/midiC1D0", "/dev/snd/midiC3D0"},
        {}},
       "Dir Device    Name\n"
       "I   hw:1,0,0  Keys: in\n"
       " O  hw:1,0,1  Keys: out\n"
       "IO  /dev/snd/midiC1D0  Keys\n"
       "    /dev/snd/midiC3D0  raw MIDI device\n"},
      {"serial lines alone",
       {{}, {}, {{"/dev/ttyS0", "serial8250"}, {"/dev/ttyUSB0", ""}}},
       "Dir Device    Name\n"
       "IO  /dev/ttyS0  serial line (serial8250)\n"
       "IO  /dev/ttyUSB0  serial line\n"},
      {"controls in names never reach the terminal",
       {{subdevice(1, 0, 0, true, true, "Evil\x1b[2J", "\x07port\x7f")}, {}, {{"/dev/ttyUSB0", "drv\n"}}},
       "Dir Device    Name\n"
       "IO  hw:1,0,0  Evil?[2J: ?port?\n"
       "IO  /dev/ttyUSB0  serial line (drv?)\n"},
  };
  for (const listing_case& c : cases) {
    EXPECT_EQ(format_port_listing(c.survey), c.listing) << c.what;
  }
}

TEST(port_listing, the_usable_ports_send_and_receive_alsa_first_then_nodes_alsa_does_not_describe) {
  port_survey survey;
  // Only 1,1,0 and 1,1,1 go both ways, so the other two subdevices drop out. The nodes midiC1D0,
  // midiC1D1 and midiC2D0 belong to devices ALSA describes and are left out even where ALSA offers
  // one direction only. That leaves midiC4D2.
  survey.alsa = {subdevice(1, 0, 0, true, false, "In only", ""), subdevice(1, 1, 0, true, true, "Both", ""),
                 subdevice(1, 1, 1, true, true, "Both", ""), subdevice(2, 0, 0, false, true, "Out only", "")};
  survey.raw_midi_nodes = {"/dev/snd/midiC1D0", "/dev/snd/midiC1D1", "/dev/snd/midiC2D0", "/dev/snd/midiC4D2"};
  // A serial line is never taken by itself: it may be a modem or a console.
  survey.serial_lines = {{"/dev/ttyS0", "serial8250"}};
  EXPECT_EQ(usable_ports(survey), std::vector<std::string>({"hw:1,1,0", "hw:1,1,1", "/dev/snd/midiC4D2"}));

  EXPECT_TRUE(usable_ports({}).empty());
  // With no ALSA entries no node counts as described, so all four come back in their given order,
  // still without the serial line.
  survey.alsa.clear();
  EXPECT_EQ(usable_ports(survey), survey.raw_midi_nodes);
}

class port_listing_files : public ::testing::Test {
 protected:
  port_listing_files() {
    // mkdtemp replaces the X characters in place, so it needs a writable string, which then holds
    // the real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "k1ports-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) root_ = pattern;
  }
  ~port_listing_files() override {
    // With an error code, a failed removal doesn't throw out of the destructor. remove_all deletes
    // symbolic links without following them.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  void touch(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path).put('\0');
  }
  std::filesystem::path root_;
};

TEST_F(port_listing_files, raw_midi_nodes_are_the_midi_entries_sorted) {
  // The bare "midi" shares the prefix but has no card and device numbers, so it must not be
  // listed.
  for (const char* name : {"midiC1D0", "controlC0", "midiC0D1", "pcmC0D0p", "midiC0D0", "midi", "seq"}) {
    touch(root_ / "snd" / name);
  }
  const std::string snd = (root_ / "snd").string();
  EXPECT_EQ(raw_midi_nodes_in(root_ / "snd"),
            std::vector<std::string>({snd + "/midiC0D0", snd + "/midiC0D1", snd + "/midiC1D0"}));
  EXPECT_TRUE(raw_midi_nodes_in(root_ / "no such directory").empty());
}

TEST_F(port_listing_files, serial_lines_are_those_with_a_device_behind_them_and_a_node) {
  const std::filesystem::path tty = root_ / "class" / "tty";
  const std::filesystem::path dev = root_ / "dev";
  const std::filesystem::path drivers = root_ / "drivers";
  std::filesystem::create_directories(drivers / "serial8250");
  std::filesystem::create_directories(drivers / "ftdi_sio");
  struct line {
    const char* name;
    bool device;
    // Null leaves out the driver link; such a line is still listed, with an empty driver name, as
    // ttyACM0 shows.
    const char* driver;
    bool node;
  };
  for (const line& l : {line{"ttyS10", true, "serial8250", true}, line{"ttyS2", true, "serial8250", true},
                        line{"ttyS0", true, "serial8250", true}, line{"ttyUSB0", true, "ftdi_sio", true},
                        line{"ttyACM0", true, nullptr, true},
                        // No device: a virtual console, a pty master.
                        line{"tty1", false, nullptr, true}, line{"ptmx", false, nullptr, true},
                        // A device the machine has no node for.
                        line{"ttyS5", true, "serial8250", false}}) {
    std::filesystem::create_directories(tty / l.name);
    if (l.device) {
      std::filesystem::create_directories(tty / l.name / "device");
      if (l.driver) std::filesystem::create_directory_symlink(drivers / l.driver, tty / l.name / "device" / "driver");
    }
    if (l.node) touch(dev / l.name);
  }
  // A newer kernel's layout: the tty's device is a generic port under a
  // generic controller, both of the bus serial-base, under the hardware.
  const std::filesystem::path serial_base = root_ / "bus" / "serial-base" / "drivers";
  std::filesystem::create_directories(serial_base / "port");
  std::filesystem::create_directories(serial_base / "ctrl");
  std::filesystem::create_directories(drivers / "serial");
  const std::filesystem::path uart = root_ / "devices" / "00:00";
  std::filesystem::create_directories(uart / "00:00:0" / "00:00:0.0");
  // The wanted driver is two levels above the tty's device: port and ctrl sit on the way up, and
  // the result must be "serial".
  std::filesystem::create_directory_symlink(drivers / "serial", uart / "driver");
  std::filesystem::create_directory_symlink(serial_base / "ctrl", uart / "00:00:0" / "driver");
  std::filesystem::create_directory_symlink(serial_base / "port", uart / "00:00:0" / "00:00:0.0" / "driver");
  std::filesystem::create_directories(tty / "ttyS1");
  // A link here, unlike the plain device directories above. The climb has to start from its
  // target, since the parent by name, ttyS1, has no driver entry.
  std::filesystem::create_directory_symlink(uart / "00:00:0" / "00:00:0.0", tty / "ttyS1" / "device");
  touch(dev / "ttyS1");

  const std::vector<serial_line> lines = serial_lines_in(tty, dev);
  // Pairs can be compared and printed by the test library without asking either of serial_line.
  std::vector<std::pair<std::string, std::string>> found;
  for (const serial_line& l : lines) found.emplace_back(l.path, l.driver);
  const std::string d = dev.string();
  // Numbers in names sort by value, so ttyS2 comes before ttyS10, which plain text order would
  // reverse.
  EXPECT_EQ(found, (std::vector<std::pair<std::string, std::string>>{{d + "/ttyACM0", ""},
                                                                     {d + "/ttyS0", "serial8250"},
                                                                     {d + "/ttyS1", "serial"},
                                                                     {d + "/ttyS2", "serial8250"},
                                                                     {d + "/ttyS10", "serial8250"},
                                                                     {d + "/ttyUSB0", "ftdi_sio"}}));
  EXPECT_TRUE(serial_lines_in(root_ / "none", dev).empty());
}

}  // namespace
}  // namespace k1
