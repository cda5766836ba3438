// The factory sounds of the emulated synth: real-looking patch names over
// parameter bytes from a fixed generator, so every run and every test sees
// the same memory.
#include <array>
#include <numeric>

#include "platform/links/emulated_k1.h"

namespace k1 {
namespace {

constexpr std::array<std::string_view, 64> single_names = {
    "Warm Pad",   "Brass Sect", "Digi Bell",  "Grand Pno",  "E.Piano 1", "Strings",    "Fretless",  "Synth Bass",
    "Choir Aahs", "Vibes",      "Marimba",    "Flute",      "Pan Pipes", "Organ 1",    "Jazz Gtr",  "Harpsicord",
    "Clavi",      "Slap Bass",  "Sax Solo",   "Trumpet",    "Oboe",      "Glass Harp", "Sweep Pad", "Koto",
    "Sitar",      "Steel Drum", "Tubular Bl", "Music Box",  "Celesta",   "Timpani",    "Orch Hit",  "Drum Kit",
    "Soft Pad",   "Big Brass",  "Crystal",    "Rhodes",     "Wurli",     "Chamber St", "Pizzicato", "Wood Bass",
    "Voices",     "Kalimba",    "Xylophone",  "Shakuhachi", "Whistle",   "Pipe Organ", "Nylon Gtr", "12 String",
    "Accordion",  "Harmonica",  "Pluck Bass", "Horn Sect",  "Clarinet",  "Bassoon",    "Space Pad", "Air Voice",
    "Bell Pad",   "Metal Harp", "Log Drum",   "Gamelan",    "Bottle",    "Noise Wind", "Thunder",   "Seashore",
};

constexpr std::array<std::string_view, 32> multi_names = {
    "Pad+Bell",   "Split Bass", "Orchestra",  "Jazz Trio", "Layer Str",  "Piano+Str", "Brass+Pad",  "Rock Band",
    "Combo Org",  "Ensemble",   "Bass/Lead",  "Perc Kit",  "Film Score", "Ambient",   "Dual Piano", "Choir+Str",
    "Funk Split", "Big Band",   "Chamber",    "Fantasy",   "New Age",    "Latin Mix", "Drum+Bass",  "Ethnic",
    "Synth Stak", "Wind Qntet", "Soundtrack", "Party Mix", "Quartet",    "Cathedral", "Dream Pad",  "Finale",
};

// The card holds other sounds: the names in another order, each marked as
// a variation ("Warm Pad 2").
std::string patch_name(uint8_t memory, size_t record) {
  // Records 64 to 95 are Multis and index their own table from 0, so record 64 takes
  // multi_names[0].
  const bool multi = record >= 2 * k1_memory::records_per_bank;
  const size_t index = multi ? record - 2 * k1_memory::records_per_bank : record;
  std::string name;
  if (memory == k1_memory::internal) {
    name = multi ? multi_names[index] : single_names[index];
  } else {
    // The factors 7 and 13 are odd and the tables hold 32 and 64 names, so each name is used
    // exactly once. Single 0 takes entry 5, "Strings", and Single 1 entry 18, "Sax Solo". An even
    // factor, or one sharing a divisor with a resized table, would repeat some names and lose
    // others.
    const std::string_view base = multi ? multi_names[(index * 7 + 3) % multi_names.size()]
                                        : single_names[(index * 13 + 5) % single_names.size()];
    // Eight characters leave room for " 2" in the ten of the name field. The cut can end on a
    // space: "Chamber St" becomes "Chamber ", is trimmed, and ends up as "Chamber 2".
    name = std::string(base.substr(0, 8));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    name += " 2";
  }
  name.resize(k1_memory::name_length, ' ');
  return name;
}

// A small linear congruential generator; its high bits make the bytes.
class parameter_source {
 public:
  explicit parameter_source(uint32_t seed) : state_(seed) {}
  uint8_t next() {
    // Unsigned arithmetic wraps at 32 bits, which is the generator's modulus. The mask in the next
    // line keeps each value a valid MIDI data byte, 0 to 127.
    state_ = state_ * 1664525u + 1013904223u;
    return uint8_t((state_ >> 16) & 0x7F);
  }

 private:
  uint32_t state_;
};

}  // namespace

uint8_t record_checksum(std::span<const uint8_t> record) {
  if (record.empty()) return 0;
  // The last byte is the checksum itself and stays out of the sum; the empty check above keeps
  // end() - 1 valid. Other bytes adding up to 0x5B give 0x100, so the checksum is 0.
  const unsigned sum = std::accumulate(record.begin(), record.end() - 1, 0u);
  return uint8_t((sum + 0xA5u) & 0x7Fu);
}

bool record_checksum_ok(std::span<const uint8_t> record) {
  return !record.empty() && record.back() == record_checksum(record);
}

std::vector<uint8_t> factory_memory(uint8_t memory) {
  std::vector<uint8_t> bytes(k1_memory::bytes);
  for (size_t r = 0; r < k1_memory::records; ++r) {
    const std::span<uint8_t> record(bytes.data() + k1_memory::record_offset(r), k1_memory::record_size(r));
    const std::string name = patch_name(memory, r);
    std::copy(name.begin(), name.end(), record.begin());
    // Internal records get seeds 1 to 96 and card records 1001 to 1096, so no two records share a
    // seed.
    parameter_source source(uint32_t(memory) * 1000u + uint32_t(r) + 1u);
    // Stops one short of the end, leaving the last byte for the checksum, which has to come after
    // the name and parameters it covers.
    for (size_t i = k1_memory::name_length; i + 1 < record.size(); ++i) record[i] = source.next();
    record.back() = record_checksum(record);
  }
  return bytes;
}

}  // namespace k1
