#pragma once
// How far a transfer has got, on one line of a terminal: redrawn in place
// while the transfer runs and wiped when it ends, so that what the
// command says afterwards starts on a clean line.
#include <cstddef>
#include <string>

#include "exchange/exchange_report.h"
#include "platform/pc/command_output.h"

namespace k1 {

constexpr size_t progress_bar_cells = 20;

// "receiving  block 2 of 3  4096 of 8091 bytes  [##########----------]"
std::string progress_text(const std::string& doing, const transfer_progress& p);

class progress_line {
 public:
  // Draws nothing unless `shown`.
  progress_line(output_stream& to, bool shown, std::string doing);
  ~progress_line();
  progress_line(const progress_line&) = delete;
  progress_line& operator=(const progress_line&) = delete;

  // Redraws the line when the block, the bar or a hundredth of the bytes
  // has moved on since it was last drawn.
  void show(const transfer_progress& p);
  // Wipes the line; nothing when none was drawn.
  void clear();
  // What the exchange calls; null when nothing is shown.
  progress_fn callback();

 private:
  output_stream& to_;
  bool shown_;
  std::string doing_;
  size_t drawn_length_ = 0;
  transfer_progress last_{};
  bool drawn_ = false;
};

}  // namespace k1
