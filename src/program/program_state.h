#pragma once
// The program's shared state: every global and fixed table the screens,
// the exchange and the error handler share, with its start value. One
// plain value, made fresh for every run and every test.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace k1 {

// Flags are 16-bit integers holding -1 for true and 0 for false; some
// routines combine them with bitwise AND and NOT, so true is always -1.
using flag = int16_t;
constexpr flag true_flag = -1;
constexpr flag false_flag = 0;
constexpr bool is_set(flag f) { return f != 0; }

// One entry of the name table: the text shown (CP437) and, for a file the
// Send flow listed, the file's name as the disk holds it, which opens it
// even where the text could only show it with "?". Lines of a directory
// listing have no disk name.
struct name_entry {
  std::string text;
  std::string disk_name;
  bool operator==(const name_entry&) const = default;
};

constexpr int single_block_area_size = 2826;
constexpr int all_data_area_size = 8092;

struct program_state {
  // Start-up globals.
  int16_t midi_channel_byte = 0;
  std::string message_text;  // CP437; empty means no message box
  int16_t message_box_bottom_row = 19;
  flag existence_test_flag = false_flag;
  flag command_line_send_flag = false_flag;
  flag list_stale_flag = true_flag;
  flag mpu_present_flag = false_flag;
  flag file_found_flag = false_flag;

  // Fixed tables and save areas, sized once at start-up.
  std::vector<std::string> patch_name_table;    // 0..96
  std::vector<name_entry> name_table;           // 0..256
  std::vector<std::string> command_line_words;  // 1..10 (entry 0 unused)
  std::vector<int16_t> list_save_area;          // window 1
  std::vector<int16_t> message_save_area;       // window 2
  std::vector<int16_t> menu_save_area;          // window 3
  std::vector<std::string> menu_item_table;     // 0..12
  std::vector<int16_t> dialog_save_area;        // exit dialog
  int16_t word_count = 0;
  std::string command_line_text;  // the arguments after the program's own options

  // The label of the transfer under way (the command-line send names
  // itself); whether the file the bank check read is All Data.
  flag all_data_flag = false_flag;
  std::string transfer_label;

  std::string current_file_name;

  // The Send flow's list of bank files and its control flags.
  int16_t last_index = -1;
  std::string list_filespec;
  flag send_active_flag = false_flag;
  int16_t list_current_item = 1;
  int16_t list_item_count = 0;
  int16_t list_status = 1;
  int files_left_out = 0;  // matches beyond the name table

  // Bank viewer.
  std::string kind_text;
  std::string viewer_bank_letter;
  int16_t record_size = 88;
  int16_t viewer_page = 2;

  // Directory listing.
  std::string directory_path_text;
  int16_t kept_line_count = 0;
  int16_t page_top = 11;
  flag scroll_flag = false_flag;

  // Dump areas: the single-block area is zero at start and never cleared.
  std::array<uint8_t, single_block_area_size> single_block_area{};
  std::array<uint8_t, all_data_area_size> all_data_area{};

  // Allocates the fixed tables in start-up order.
  void allocate_tables() {
    patch_name_table.assign(97, std::string());
    name_table.assign(257, name_entry());
    command_line_words.assign(11, std::string());
    list_save_area.assign(1101, 0);
    message_save_area.assign(501, 0);
    menu_save_area.assign(901, 0);
    menu_item_table.assign(13, std::string());
    dialog_save_area.assign(201, 0);
  }
};

}  // namespace k1
