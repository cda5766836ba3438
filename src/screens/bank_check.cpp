#include "screens/bank_check.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "exchange/bank_file.h"
#include "exchange/bank_kinds.h"
#include "exchange/bank_layout.h"
#include "platform/files/dos_error.h"
#include "screens/bank_viewer.h"
#include "screens/target_menus.h"
#include "shell/screen.h"

namespace k1 {
namespace {

constexpr int bank_file_number = 1;
constexpr std::size_t rejection_width = 29;
// The message box is one column narrower than the first part: the longest
// name that leaves " is Not a K1" whole on the box's first row.
constexpr std::size_t message_box_width = 28;
constexpr std::size_t longest_rejected_name = message_box_width - 2 - 12;

// The kind of a bank, by its first block's memory and bank bytes and
// whether it is All Data.
const bank_kind* classify(const bank_image& bank) {
  const bank_block& first = bank.blocks.front();
  return kind_named_by_header(first.memory_byte, first.bank_start_number, bank.all_data());
}

info_box_kind box_for(const bank_kind& kind) {
  switch (kind.family) {
    case bank_family::single: return info_box_kind::single;
    case bank_family::multi: return info_box_kind::multi;
    case bank_family::all_data: return info_box_kind::all_data;
  }
  return info_box_kind::single;
}

void reject(program& p) { p.st.message_text = not_a_bank_file_message(p.st.current_file_name); }

bool names_a_directory(program& p, const file_name& name) {
  try {
    std::error_code ec;
    return std::filesystem::is_directory(p.m.files().resolve(name), ec);
  } catch (const std::exception&) {
    return false;
  }
}

// The existence test before the byte-addressed open: a missing file fails
// here and goes to the error handler. A directory cannot be opened as a
// file; it is answered like any other name that is not a bank file.
bool opens_as_a_file(program& p, const file_name& name) {
  file_system& files = p.m.files();
  try {
    files.open_input(bank_file_number, name);
  } catch (const dos_error&) {
    if (names_a_directory(p, name)) return false;
    throw;
  }
  files.close(bank_file_number);
  return true;
}

// File 1 is closed however the check is left, so that an error reported
// on the way does not leave it open for the next open to fail on.
class bank_file_closer {
 public:
  explicit bank_file_closer(file_system& files) : files_(files) {}
  ~bank_file_closer() {
    try {
      files_.close(bank_file_number);
    } catch (...) {
    }
  }
  bank_file_closer(const bank_file_closer&) = delete;
  bank_file_closer& operator=(const bank_file_closer&) = delete;

 private:
  file_system& files_;
};

// Ten bytes from a 0-based offset.
std::string name_at(const std::vector<uint8_t>& bytes, std::size_t offset) {
  std::string name(patch_name_length, ' ');
  for (std::size_t i = 0; i < std::size_t(patch_name_length) && offset + i < bytes.size(); ++i) {
    name[i] = char(bytes[offset + i]);
  }
  return name;
}

void read_patch_names(program_state& st, const std::vector<uint8_t>& bytes) {
  if (st.patch_name_table.size() < 97) st.patch_name_table.resize(97);
  const std::size_t s = std::size_t(st.record_size);
  for (std::size_t k = 1; k <= 32; ++k) st.patch_name_table[k] = name_at(bytes, header_size + (k - 1) * s);
  if (!is_set(st.all_data_flag)) return;
  for (std::size_t k = 33; k <= 64; ++k) {
    st.patch_name_table[k] = name_at(bytes, header_size + 32 * s + 9 + (k - 33) * s);
  }
  st.record_size = multi_record_size;
  for (std::size_t k = 65; k <= 96; ++k) {
    st.patch_name_table[k] = name_at(bytes, header_size + 64 * s + 18 + (k - 65) * multi_record_size);
  }
}

}  // namespace

// A long name gives up its first characters so that " is Not a K1" stays
// whole on the box's first row.
std::string not_a_bank_file_message(const std::string& name) {
  const std::string shown =
      name.size() > longest_rejected_name ? name.substr(name.size() - longest_rejected_name) : name;
  std::string first = "  " + shown + " is Not a K1" + std::string(14, ' ');
  first.resize(rejection_width);
  return first + " System Exclusive File";
}

void check_bank_file(program& p) { check_bank_file(p, file_name(p.st.current_file_name)); }

void check_bank_file(program& p, const file_name& file) {
  program_state& st = p.st;
  file_system& files = p.m.files();
  const std::string name = st.current_file_name;

  p.kit.hide_mouse();
  if (!opens_as_a_file(p, file)) {
    reject(p);
    return;
  }

  bank_file_closer closer(files);
  files.open_binary(bank_file_number, file);
  const uint64_t length = files.length(bank_file_number);

  // Only a file that fits the All Data area is read, and only one that is
  // exactly one bank is shown and offered: anything else could send the
  // K1 a bank the user never chose, or half of one.
  std::optional<bank_image> bank;
  if (length <= uint64_t(all_data_file_length)) {
    bank = read_bank_image(files.read_at(bank_file_number, 1, std::size_t(length)));
  }
  const bool all_data = bank ? bank->all_data() : length > uint64_t(all_data_threshold);
  st.all_data_flag = all_data ? true_flag : false_flag;
  const bank_kind* kind = bank ? classify(*bank) : nullptr;
  if (kind == nullptr) {
    reject(p);
    files.close(bank_file_number);
    return;
  }

  st.kind_text = kind->check_kind;
  if (!kind->viewer_letter.empty()) st.viewer_bank_letter = kind->viewer_letter;
  st.record_size = kind->record_size;
  draw_file_info_box(p, name, box_for(*kind), st.kind_text);

  read_patch_names(st, bank->bytes);
  draw_bank_viewer(p);
  p.kit.drop_window(file_list_window);

  if (is_set(st.mpu_present_flag)) target_menu(p, *kind);

  files.close(bank_file_number);
  show_message_box(p);
}

}  // namespace k1
