#include "exchange/midi_file.h"

#include <algorithm>
#include <array>
#include <optional>

#include "exchange/syx_export.h"

namespace k1 {
namespace {

constexpr std::array<uint8_t, 4> header_type = {'M', 'T', 'h', 'd'};
constexpr std::array<uint8_t, 4> track_type = {'M', 'T', 'r', 'k'};
constexpr size_t chunk_header_size = 8;
constexpr size_t shortest_header = 6;
constexpr size_t longest_number = 4;  // bytes of a variable-length number

constexpr uint8_t sysex_status = 0xF0;
constexpr uint8_t continuation_status = 0xF7;
constexpr uint8_t meta_status = 0xFF;
constexpr uint8_t end_of_track = 0x2F;
constexpr uint8_t tempo_type = 0x51;
constexpr uint8_t filler = 0xF8;  // a real-time byte: passed over by every .syx reader

// A file we do not read, and the one line that says why.
struct midi_fault {
  std::string line;
};

std::string at_byte(size_t offset) { return "at byte " + std::to_string(offset); }

std::string hex_byte(uint8_t b) {
  static constexpr char hex[] = "0123456789ABCDEF";
  return {hex[b >> 4], hex[b & 0x0F]};
}

uint32_t big_endian(std::span<const uint8_t> bytes) {
  uint32_t n = 0;
  for (uint8_t b : bytes) n = (n << 8) | b;
  return n;
}

// The messages being gathered, and which bytes of the file they are.
struct gathered {
  std::span<const uint8_t> file;
  std::vector<midi_sysex> messages;
  std::vector<uint8_t> syx;
  size_t syx_end = 0;          // past the last message byte
  std::optional<size_t> open;  // a message an F7 event continues

  void take(midi_sysex& message, size_t from, size_t length) {
    const auto begin = file.begin() + std::ptrdiff_t(from);
    message.bytes.insert(message.bytes.end(), begin, begin + std::ptrdiff_t(length));
    std::copy(begin, begin + std::ptrdiff_t(length), syx.begin() + std::ptrdiff_t(from));
    syx_end = std::max(syx_end, from + length);
  }

  void start_message(size_t status_at, size_t data_at, size_t length) {
    midi_sysex message{status_at, false, {}};
    take(message, status_at, 1);
    take(message, data_at, length);
    messages.push_back(std::move(message));
    open = messages.back().bytes.back() == continuation_status ? std::nullopt : std::optional(messages.size() - 1);
  }

  void continue_or_escape(size_t status_at, size_t data_at, size_t length) {
    if (open) {
      midi_sysex& message = messages[*open];
      take(message, data_at, length);
      if (length > 0 && message.bytes.back() == continuation_status) open.reset();
      return;
    }
    if (length == 0) return;
    midi_sysex message{status_at, true, {}};
    take(message, data_at, length);
    messages.push_back(std::move(message));
  }
};

// The events of one track chunk, from `at` to `end`.
class track_reader {
 public:
  track_reader(gathered& g, size_t chunk_at, size_t begin, size_t end)
      : g_(g), file_(g.file), chunk_at_(chunk_at), at_(begin), end_(end) {}

  void read() {
    g_.open.reset();
    while (at_ < end_) {
      event_at_ = at_;
      number();  // the delta time
      if (!event()) return;
    }
  }

 private:
  [[noreturn]] void cut_short() const {
    throw midi_fault{"the track chunk " + at_byte(chunk_at_) + " ends inside the event " + at_byte(event_at_)};
  }

  uint8_t byte() {
    if (at_ >= end_) cut_short();
    return file_[at_++];
  }

  size_t number() {
    const size_t start = at_;
    size_t n = 0;
    for (size_t i = 0; i < longest_number; ++i) {
      const uint8_t b = byte();
      n = (n << 7) | (b & 0x7F);
      if ((b & 0x80) == 0) return n;
    }
    throw midi_fault{"a variable-length number " + at_byte(start) + " is longer than 4 bytes"};
  }

  // The bytes that follow: where they start, checked to lie in the chunk.
  size_t skip(size_t length) {
    if (length > end_ - at_) cut_short();
    const size_t from = at_;
    at_ += length;
    return from;
  }

  // False after the End of Track.
  bool event() {
    const size_t status_at = at_;
    const uint8_t first = byte();
    if (first == sysex_status || first == continuation_status) {
      const size_t length = number();
      const size_t data_at = skip(length);
      if (first == sysex_status) {
        g_.start_message(status_at, data_at, length);
      } else {
        g_.continue_or_escape(status_at, data_at, length);
      }
      return true;
    }
    if (first == meta_status) {
      const uint8_t type = byte();
      skip(number());
      return type != end_of_track;
    }
    if (first >= 0xF0) {
      throw midi_fault{"the event " + at_byte(status_at) + " has status " + hex_byte(first) +
                       ", which a MIDI file does not hold"};
    }
    // Meta and System Exclusive events leave the running status as it was:
    // no well-formed file relies on either, and some writers do.
    if (first >= 0x80) {
      running_ = first;
    } else if (running_ == 0) {
      throw midi_fault{"the data byte " + at_byte(status_at) + " needs a running status, and none is set"};
    } else {
      --at_;  // a data byte of the running status
    }
    const uint8_t kind = running_ & 0xF0;
    skip(kind == 0xC0 || kind == 0xD0 ? 1 : 2);
    return true;
  }

  gathered& g_;
  std::span<const uint8_t> file_;
  size_t chunk_at_;
  size_t at_;
  size_t end_;
  size_t event_at_ = 0;
  uint8_t running_ = 0;
};

bool is_type(std::span<const uint8_t> chunk, const std::array<uint8_t, 4>& type) {
  return std::equal(type.begin(), type.end(), chunk.begin());
}

void read_chunks(gathered& g) {
  const std::span<const uint8_t> file = g.file;
  if (file.size() < chunk_header_size || !is_type(file, header_type)) {
    throw midi_fault{"not a Standard MIDI File (it does not begin with MThd)"};
  }
  size_t at = 0;
  bool first = true;
  while (at < file.size()) {
    if (file.size() - at < chunk_header_size) throw midi_fault{"the file ends inside a chunk header " + at_byte(at)};
    const std::span<const uint8_t> chunk = file.subspan(at, chunk_header_size);
    const size_t length = big_endian(chunk.subspan(4));
    const size_t begin = at + chunk_header_size;
    const std::string name = first ? "the header chunk" : is_type(chunk, track_type) ? "the track chunk" : "a chunk";
    if (length > file.size() - begin) throw midi_fault{name + " " + at_byte(at) + " runs past the end of the file"};
    if (first) {
      if (length < shortest_header) {
        throw midi_fault{"its header chunk is " + std::to_string(length) + " bytes long, fewer than 6"};
      }
      const uint32_t format = big_endian(file.subspan(begin, 2));
      if (format > 1) throw midi_fault{"a MIDI file of format " + std::to_string(format) + ", not 0 or 1"};
    } else if (is_type(chunk, track_type)) {
      track_reader(g, at, begin, begin + length).read();
    }
    first = false;
    at = begin + length;
  }
}

void append_number(std::vector<uint8_t>& out, uint32_t n) {
  std::array<uint8_t, longest_number> groups{};
  size_t count = 0;
  do {
    groups[count++] = uint8_t(n & 0x7F);
    n >>= 7;
  } while (n > 0 && count < longest_number);
  while (count > 1) out.push_back(uint8_t(groups[--count] | 0x80));
  out.push_back(groups[0]);
}

void append_big_endian(std::vector<uint8_t>& out, uint32_t n, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(uint8_t(n >> (8 * i)));
}

// The bank's block dumps, each from its F0 to its F7.
std::vector<std::span<const uint8_t>> block_dumps(const std::vector<uint8_t>& syx) {
  std::vector<std::span<const uint8_t>> dumps;
  size_t from = 0;
  for (size_t i = 1; i <= syx.size(); ++i) {
    if (i == syx.size() || syx[i] == sysex_status) {
      dumps.emplace_back(syx.data() + from, i - from);
      from = i;
    }
  }
  return dumps;
}

}  // namespace

midi_file_sysex read_midi_sysex(std::span<const uint8_t> file) {
  gathered g{file, {}, std::vector<uint8_t>(file.size(), filler), 0, std::nullopt};
  try {
    read_chunks(g);
  } catch (const midi_fault& fault) {
    return {{}, {}, fault.line};
  }
  g.syx.resize(g.syx_end);
  return {std::move(g.messages), std::move(g.syx), {}};
}

std::vector<uint8_t> midi_file_from_bank(const bank_image& image) {
  const std::vector<uint8_t> syx = syx_from_bank(image);
  std::vector<uint8_t> track = {0x00, meta_status, tempo_type, 0x03};
  append_big_endian(track, midi_tempo_microseconds, 3);
  bool first = true;
  for (const std::span<const uint8_t> dump : block_dumps(syx)) {
    append_number(track, first ? 0 : rest_ticks);
    track.push_back(sysex_status);
    append_number(track, uint32_t(dump.size() - 1));
    track.insert(track.end(), dump.begin() + 1, dump.end());
    first = false;
  }
  track.insert(track.end(), {0x00, meta_status, end_of_track, 0x00});

  std::vector<uint8_t> out(header_type.begin(), header_type.end());
  append_big_endian(out, uint32_t(shortest_header), 4);
  append_big_endian(out, 0, 2);  // format 0
  append_big_endian(out, 1, 2);  // one track
  append_big_endian(out, midi_division, 2);
  out.insert(out.end(), track_type.begin(), track_type.end());
  append_big_endian(out, uint32_t(track.size()), 4);
  out.insert(out.end(), track.begin(), track.end());
  return out;
}

bool is_midi_file_name(std::string_view name) {
  constexpr std::string_view ending = ".mid";
  if (name.size() < ending.size()) return false;
  const std::string_view end = name.substr(name.size() - ending.size());
  return std::equal(end.begin(), end.end(), ending.begin(),
                    [](char a, char b) { return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b; });
}

}  // namespace k1
