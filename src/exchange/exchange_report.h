#pragma once
// What the exchange hands back besides its results: the message text and
// the message box's bottom row that tell the user, and how far a
// transfer has got.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace k1 {

// An empty text: nothing to report. The bottom row is 17, 18 or 19 for a
// text of one, two or three lines.
struct k1_message {
  std::string text;
  int16_t bottom_row = 17;
};

// The message box's rows are this wide; a text runs on from one row to
// the next.
constexpr size_t message_box_columns = 28;

// The text as one line, for where there is no box: each row of the box
// without its leading and trailing blanks, joined by one blank.
std::string message_line(const k1_message& message);

struct transfer_progress {
  size_t block = 0;   // the block under way, from 1
  size_t blocks = 0;  // blocks in all
  size_t bytes_done = 0;
  size_t bytes_total = 0;
};

// Called as a transfer goes on; an empty one does nothing.
using progress_fn = std::function<void(const transfer_progress&)>;

}  // namespace k1
