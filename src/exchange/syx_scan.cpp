#include "exchange/syx_scan.h"

#include <optional>
#include <utility>

#include "exchange/bank_file.h"
#include "exchange/k1_messages.h"

namespace k1 {
namespace {

constexpr uint8_t highest_channel = 0x0F;

// What is known of a K1 block dump header from the bytes seen so far:
// `prefix` holds at most the first header_size bytes of a message.
bool could_be_k1_block(std::span<const uint8_t> prefix) {
  static constexpr uint8_t fixed[header_size] = {sysex::start, sysex::kawai,      0, sysex::function_block_dump,
                                                 sysex::group, sysex::k1_machine, 0, 0};
  for (size_t i = 0; i < prefix.size() && i < size_t(header_size); ++i) {
    const uint8_t b = prefix[i];
    switch (i) {
      case 2:
        if (b > highest_channel) return false;
        break;
      case 6:
        if (b != internal_memory && b != external_memory) return false;
        break;
      case 7:
        if (b != first_single_bank && b != second_single_bank && b != multi_bank) return false;
        break;
      default:
        if (b != fixed[i]) return false;
    }
  }
  return true;
}

// The message being read. Only a possible K1 block dump keeps its bytes,
// and never more than one byte past a full block: another maker's message
// of any size costs nothing.
class message_in_progress {
 public:
  explicit message_in_progress(size_t offset) : offset_(offset) { bytes_.push_back(sysex::start); }

  void add(uint8_t byte) {
    ++length_;
    if (!k1_header_ || bytes_.size() > size_t(single_block_bytes)) return;
    bytes_.push_back(byte);
    if (!could_be_k1_block(bytes_)) k1_header_ = false;
  }

  // True once the whole header is a K1 block dump's.
  bool is_k1_block() const { return k1_header_ && bytes_.size() >= size_t(header_size); }
  size_t offset() const { return offset_; }
  size_t length() const { return length_; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  size_t offset_;
  size_t length_ = 1;
  bool k1_header_ = true;
  std::vector<uint8_t> bytes_;
};

class scanner {
 public:
  void feed(size_t at, uint8_t byte) {
    if (sysex::is_real_time(byte)) return;
    if (byte == sysex::start) {
      if (current_) break_off(at, byte);
      current_.emplace(at);
      return;
    }
    if (!current_) return;  // outside System Exclusive: not ours to read
    if (byte == sysex::end) {
      current_->add(byte);
      finish_whole();
      return;
    }
    if (byte > 0x7F) {
      break_off(at, byte);
      return;
    }
    current_->add(byte);
  }

  syx_contents finish() {
    if (current_) {
      if (current_->is_k1_block()) {
        contents_.broken.push_back(broken(syx_break::unended));
      } else {
        ++contents_.other_messages;
      }
      current_.reset();
    }
    return std::move(contents_);
  }

 private:
  syx_broken_block broken(syx_break why) const {
    const std::vector<uint8_t>& b = current_->bytes();
    syx_broken_block out;
    out.offset = current_->offset();
    out.memory_byte = b[6];
    out.bank_start_number = b[7];
    out.why = why;
    out.length = current_->length();
    return out;
  }

  void break_off(size_t at, uint8_t byte) {
    if (current_->is_k1_block()) {
      syx_broken_block out = broken(syx_break::broken_off);
      out.break_at = at;
      out.break_byte = byte;
      contents_.broken.push_back(out);
    } else {
      ++contents_.other_messages;
    }
    current_.reset();
  }

  void finish_whole() {
    const message_in_progress& m = *current_;
    if (!m.is_k1_block()) {
      ++contents_.other_messages;
    } else if (m.length() != size_t(full_block_bytes(m.bytes()[7]))) {
      contents_.broken.push_back(broken(syx_break::wrong_length));
    } else {
      const std::vector<uint8_t>& b = m.bytes();
      contents_.blocks.push_back(
          {m.offset(), b[2], b[6], b[7], std::vector<uint8_t>(b.begin() + header_size, b.end() - 1)});
    }
    current_.reset();
  }

  std::optional<message_in_progress> current_;
  syx_contents contents_;
};

}  // namespace

syx_contents scan_syx(std::span<const uint8_t> file) {
  scanner s;
  for (size_t i = 0; i < file.size(); ++i) s.feed(i, file[i]);
  return s.finish();
}

}  // namespace k1
