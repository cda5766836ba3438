/*
 * Draws a transfer's progress over itself on one line and blanks it out at the end. A transfer
 * reports through the function that callback() gives, which leads to show(); this decides whether
 * enough has changed to write again. The length of the longest text drawn is kept between calls,
 * since carriage returns alone erase nothing.
 */
#include "cli/progress_line.h"

#include <algorithm>

namespace k1 {
namespace {

constexpr size_t steps_worth_a_redraw = 100;

size_t filled_cells(const transfer_progress& p) {
  if (p.bytes_total == 0) return 0;
  // The cap keeps the result at 20 or less, which progress_text needs for its subtraction; 4096 of
  // 8091 bytes give 81920 / 8091, so 10 cells.
  return std::min(p.bytes_done, p.bytes_total) * progress_bar_cells / p.bytes_total;
}

}  // namespace

std::string progress_text(const std::string& doing, const transfer_progress& p) {
  const size_t filled = filled_cells(p);
  return doing + "  block " + std::to_string(p.block) + " of " + std::to_string(p.blocks) + "  " +
         std::to_string(p.bytes_done) + " of " + std::to_string(p.bytes_total) + " bytes  [" +
         std::string(filled, '#') + std::string(progress_bar_cells - filled, '-') + "]";
}

progress_line::progress_line(output_stream& to, bool shown, std::string doing)
    : to_(to), shown_(shown), doing_(std::move(doing)) {}

progress_line::~progress_line() { clear(); }

void progress_line::show(const transfer_progress& p) {
  if (!shown_) return;
  // For 8091 bytes a step is 80 bytes; below 100 bytes the division gives 0, and the floor of 1
  // keeps an unchanged count from passing as movement.
  const size_t step = std::max<size_t>(1, p.bytes_total / steps_worth_a_redraw);
  const bool moved_on = !drawn_ || p.block != last_.block || p.blocks != last_.blocks ||
                        filled_cells(p) != filled_cells(last_) || p.bytes_done >= last_.bytes_done + step ||
                        (p.bytes_done == p.bytes_total && last_.bytes_done != p.bytes_total);
  if (!moved_on) return;
  const std::string text = progress_text(doing_, p);
  // What the last line had beyond this one is blanked over.
  const size_t blanks = drawn_length_ > text.size() ? drawn_length_ - text.size() : 0;
  to_.write("\r" + text + std::string(blanks, ' '));
  // The longest text and not the latest, so that clear() also covers what an earlier, longer line
  // reached.
  drawn_length_ = std::max(drawn_length_, text.size());
  last_ = p;
  drawn_ = true;
}

void progress_line::clear() {
  if (!drawn_) return;
  to_.write("\r" + std::string(drawn_length_, ' ') + "\r");
  drawn_ = false;
  drawn_length_ = 0;
}

progress_fn progress_line::callback() {
  if (!shown_) return {};
  // The function holds this object's address and must not be called once the progress_line is
  // gone.
  return [this](const transfer_progress& p) { show(p); };
}

}  // namespace k1
