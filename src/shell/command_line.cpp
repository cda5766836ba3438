#include "shell/command_line.h"

#include <optional>

#include "exchange/bank_file.h"
#include "exchange/bank_layout.h"
#include "exchange/k1_messages.h"
#include "exchange/send_bank.h"
#include "platform/files/file_name.h"
#include "program/flow_entries.h"
#include "shell/exit_dialog.h"
#include "shell/screen.h"

namespace k1 {
namespace {

constexpr int bank_file_number = 1;

bool is_word_separator(char c) { return c == ' ' || c == '\t'; }

// Leaves the flag of a command-line send as a normal start has it,
// however the send ends (an error handler report included).
class command_line_send_scope {
 public:
  explicit command_line_send_scope(program& p) : p_(p) {}
  ~command_line_send_scope() { p_.st.command_line_send_flag = false_flag; }
  command_line_send_scope(const command_line_send_scope&) = delete;
  command_line_send_scope& operator=(const command_line_send_scope&) = delete;

 private:
  program& p_;
};

// The bank file as file 1, closed again however its send ends, so a
// failed send never leaves file 1 open for the next open to trip over.
class open_bank_file {
 public:
  open_bank_file(program& p, const file_name& name) : files_(p.m.files()) {
    files_.open_binary(bank_file_number, name);
  }
  ~open_bank_file() {
    try {
      files_.close(bank_file_number);
    } catch (...) {
      // Closing only releases the descriptor; nothing is lost.
    }
  }
  open_bank_file(const open_bank_file&) = delete;
  open_bank_file& operator=(const open_bank_file&) = delete;

 private:
  file_system& files_;
};

// A line of plain text at the text cursor, in the current colour, about
// the file the current file name shows.
void write_file_line(program& p, const std::string& what) { p.m.screen.write_line(p.st.current_file_name + what); }

void send_named_file(program& p, const file_name& name) {
  file_system& files = p.m.files();
  try {
    open_bank_file file(p, name);
    const std::vector<uint8_t> first = files.read_at(bank_file_number, 1, 1);
    if (first.empty() || first[0] != sysex::start) {
      write_file_line(p, " is Not a System Exclusive File!");
      return;
    }
    const uint64_t length = files.length(bank_file_number);
    if (length > uint64_t(all_data_area_size)) {
      write_file_line(p, " is Too Long for a K1 Bank!");
      return;
    }
    // A bank goes out as the bank it is, real-time bytes left out, with
    // the K1's rests of an All Data bank; any other System Exclusive file
    // as it stands.
    const std::vector<uint8_t> bytes = files.read_at(bank_file_number, 1, size_t(length));
    const std::optional<bank_image> bank = read_bank_image(bytes);
    std::optional<send_request> request = bank ? bank_send_request(*bank) : sysex_file_send_request(bytes);
    if (!request) {
      write_file_line(p, " is Not a System Exclusive File!");
      return;
    }
    request->channel = uint8_t(p.st.midi_channel_byte);
    p.st.command_line_send_flag = true_flag;
    leave_message(p, send_report(send_bank(p.mpu, p.m, *request)));
  } catch (const dos_error& e) {
    // Gone between its existence test and the open: reported as missing.
    if (e.number() != dos_errors::file_not_found) throw;
    write_file_line(p, " Not Found");
  }
}

}  // namespace

void parse_command_line(const std::string& text, int16_t& word_count, std::vector<std::string>& words,
                        int16_t word_limit) {
  word_count = 0;
  bool inside_word = false;
  for (char c : text) {
    if (is_word_separator(c)) {
      inside_word = false;
      continue;
    }
    if (!inside_word) {
      if (word_count == word_limit) return;
      ++word_count;
      if (words.size() <= size_t(word_count)) words.resize(size_t(word_count) + 1);
      words[size_t(word_count)].clear();
      inside_word = true;
    }
    words[size_t(word_count)] += c;
  }
}

void command_line_send(program& p) {
  if (p.st.word_count < 1 || p.st.command_line_words[1] != "S") return;
  command_line_send_scope scope(p);
  p.st.transfer_label = "Command Line Process";
  for (int16_t i = 2; i <= p.st.word_count; ++i) {
    // A word is the name as the system passed it, in the bytes the disk
    // has; the screen shows its CP437 form.
    const std::string& word = p.st.command_line_words[size_t(i)];
    const file_name name = file_name::from_disk(word);
    p.st.current_file_name = name_on_screen(word);
    p.st.file_found_flag = true_flag;
    if (existence_test(p, name)) {
      p.st.file_found_flag = false_flag;
      send_named_file(p, name);
    } else {
      write_file_line(p, " Not Found");
    }
  }
  p.st.command_line_send_flag = false_flag;
  exit_dialog(p);
}

}  // namespace k1
