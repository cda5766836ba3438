#pragma once
// What the Send flow's tests share: bank files built byte by byte, where
// the list and the menus put their items, and a watch on the screen during
// the timed pauses that no user step can see.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "harness/program_harness.h"
#include "platform/bus/io_bus.h"
#include "platform/input/key_event.h"

namespace k1::testing {

constexpr uint8_t highlighted_cell = 0x13;  // blue on cyan, reversed
constexpr uint8_t item_cell = 49;

// The ten-character name of patch `k` (1 to 32) of a block tagged `tag`.
inline std::string patch_name(char tag, int k) {
  std::string n = std::string(1, tag) + "-Patch-" + (k < 10 ? "0" : "") + std::to_string(k);
  n.resize(10, ' ');
  return n;
}

// One block dump F0 40 00 21 00 03 mm bb, 32 named records each closed by
// its checksum, F7.
inline std::vector<uint8_t> block(uint8_t memory, uint8_t bank, char tag) {
  const int record_size = bank == 0x40 ? 76 : 88;
  std::vector<uint8_t> bytes = {0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, memory, bank};
  for (int k = 1; k <= 32; ++k) {
    const std::string name = patch_name(tag, k);
    std::vector<uint8_t> record(name.begin(), name.end());
    while (int(record.size()) < record_size - 1) record.push_back(uint8_t((record.size() * 5 + size_t(k)) & 0x7F));
    unsigned sum = 0xA5;
    for (uint8_t b : record) sum += b;
    record.push_back(uint8_t(sum & 0x7F));
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  bytes.push_back(0xF7);
  return bytes;
}

// A Single bank file: names "S-Patch-01" ... at offsets 8, 96, 184, ...
inline std::vector<uint8_t> single_file(uint8_t memory, uint8_t bank, char tag = 'S') {
  std::vector<uint8_t> bytes = block(memory, bank, tag);
  bytes.push_back(0x00);
  return bytes;
}

// A Multi bank file: names "M-Patch-01" ... every 76 bytes from offset 8.
inline std::vector<uint8_t> multi_file(uint8_t memory) {
  std::vector<uint8_t> bytes = block(memory, 0x40, 'M');
  bytes.push_back(0x00);
  return bytes;
}

// An All Data file of 8092 bytes: Single banks tagged A and B, Multi M.
inline std::vector<uint8_t> all_data_file(uint8_t memory) {
  std::vector<uint8_t> bytes;
  for (const auto& [bank, tag] : {std::pair{uint8_t(0x00), 'A'}, {uint8_t(0x20), 'B'}, {uint8_t(0x40), 'M'}}) {
    const std::vector<uint8_t> b = block(memory, bank, tag);
    bytes.insert(bytes.end(), b.begin(), b.end());
  }
  bytes.push_back(0x20);
  return bytes;
}

// Where the file list puts item k (0-based) while the first page shows.
inline int list_item_row(int k) { return 9 + k % 8; }
inline int list_item_column(int k) { return 14 + (k / 8) * 14; }

// A viewer row: "║  " n1 "     " n2 "     " n3 "     " n4 "  ║".
inline std::string viewer_row(const std::string& a, const std::string& b, const std::string& c, const std::string& d) {
  return "║  " + a + "     " + b + "     " + c + "     " + d + "  ║";
}

// Rows 8 to 15 of the viewer for 32 names tagged `tag`, in column order.
inline void expect_viewer_names(const program_harness& h, char tag) {
  for (int r = 1; r <= 8; ++r) {
    EXPECT_EQ(h.text(7 + r, 11, 61),
              viewer_row(patch_name(tag, r), patch_name(tag, r + 8), patch_name(tag, r + 16), patch_name(tag, r + 24)))
        << "viewer row " << 7 + r;
  }
}

// Watches a stretch of the screen at every service of the bus, as a
// device on a port nobody uses: it sees what a flow shows during a timed
// pause or a transfer, which no user step can. Records each text the
// stretch showed with the first and last time it was seen.
class screen_watch : public port_device {
 public:
  struct sighting {
    std::string text;
    double first;
    double last;
  };

  screen_watch(program_harness& h, int row, int column, int length)
      : h_(h), row_(row), column_(column), length_(length) {
    h_.tm.bus.attach(watch_port, watch_port, *this);
  }
  ~screen_watch() override { h_.tm.bus.detach(*this); }
  screen_watch(const screen_watch&) = delete;
  screen_watch& operator=(const screen_watch&) = delete;

  uint8_t read_port(uint16_t) override { return 0xFF; }
  void write_port(uint16_t, uint8_t) override {}
  void advance(double now) override {
    std::string text = h_.text(row_, column_, length_);
    if (!seen.empty() && seen.back().text == text) {
      seen.back().last = now;
    } else {
      seen.push_back({std::move(text), now, now});
    }
  }

  // How long `text` stood there at one stretch, the longest; -1 if never.
  double shown_for(const std::string& text) const {
    double longest = -1.0;
    for (const sighting& s : seen) {
      if (s.text == text) longest = std::max(longest, s.last - s.first);
    }
    return longest;
  }
  bool showed(const std::string& text) const { return shown_for(text) >= 0.0; }

  std::vector<sighting> seen;

 private:
  static constexpr uint16_t watch_port = 0x2F0;
  program_harness& h_;
  int row_;
  int column_;
  int length_;
};

}  // namespace k1::testing
