/*
 * Flattens a message box text into one line by cutting it every 28 characters, wherever words
 * fall, and trimming each piece.
 */
#include "exchange/exchange_report.h"

#include <string_view>

namespace k1 {
namespace {

std::string_view trimmed(std::string_view row) {
  const size_t first = row.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return row.substr(first, row.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::string message_line(const k1_message& message) {
  const std::string_view text = message.text;
  std::string line;
  for (size_t start = 0; start < text.size(); start += message_box_columns) {
    const std::string_view row = trimmed(text.substr(start, message_box_columns));
    // A blank row is skipped, so it leaves no double blank in the line.
    if (row.empty()) continue;
    if (!line.empty()) line += ' ';
    line += row;
  }
  return line;
}

}  // namespace k1
