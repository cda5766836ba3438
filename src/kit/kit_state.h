#pragma once
// The window kit's own state: its window table, the monochrome switch, the
// options, and the directory search in progress.
#include <array>
#include <cstdint>
#include <vector>

#include "kit/window_kit.h"
#include "kit/window_record.h"
#include "platform/files/file_system.h"

namespace k1 {

// Slot 0 of the table is the kit's own dialog window; the program's
// numbers are 1 to max_windows.
constexpr int dialog_slot = 0;

constexpr int first_option = 1;
constexpr int last_option = 27;
constexpr int dialog_column_option = 14;
constexpr int dialog_row_option = 15;

struct window_kit::impl {
  std::array<window_record, max_windows + 1> windows{};
  bool mono = false;
  std::array<int16_t, last_option + 1> options{};
  // The search under way, read as its matches are handed out.
  directory_search search;

  // The window closed last and the frame count of the screen then. Until
  // another frame is shown the terminal still shows it: a window opened
  // in its place with its look never left the screen, and growing it
  // again would show the cells under it for a frame, then the window.
  struct closed_window {
    rect box;
    rect covered;
    int kind = 0;
    uint8_t attr = 0;
    uint64_t frames_shown = 0;
    bool valid = false;
  };
  closed_window last_closed;

  static bool valid_number(int16_t number) { return number >= 1 && number <= max_windows; }
  window_record& window(int16_t number) { return windows[size_t(number)]; }
  // The open window of that number; null with `failure` set when there is none.
  window_record* find_open(int16_t number, int16_t& failure) {
    if (!valid_number(number)) {
      failure = kit_errors::bad_window_number;
      return nullptr;
    }
    window_record& w = window(number);
    if (!w.open) {
      failure = kit_errors::not_open;
      return nullptr;
    }
    return &w;
  }
};

}  // namespace k1
