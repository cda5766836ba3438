#include "screen_svg.h"

#include <array>
#include <cstdio>
#include <optional>

#include "platform/screen/cp437.h"

namespace k1::pictures {
namespace {

constexpr int font_size = 17;
// Where the baseline sits in a cell: box-drawing glyphs of common
// monospace fonts then reach from the cell's top to its bottom.
constexpr int baseline = 16;

// A block or shade character as a part of the cell in the foreground
// colour: left, top, width and height in cell units, and its opacity.
struct block_shape {
  double left;
  double top;
  double width;
  double height;
  double opacity;
};

std::optional<block_shape> block_of(char32_t ch) {
  switch (ch) {
    case U'█': return block_shape{0, 0, 1, 1, 1};
    case U'▀': return block_shape{0, 0, 1, 0.5, 1};
    case U'▄': return block_shape{0, 0.5, 1, 0.5, 1};
    case U'▌': return block_shape{0, 0, 0.5, 1, 1};
    case U'▐': return block_shape{0.5, 0, 0.5, 1, 1};
    case U'░': return block_shape{0, 0, 1, 1, 0.25};
    case U'▒': return block_shape{0, 0, 1, 1, 0.5};
    case U'▓': return block_shape{0, 0, 1, 1, 0.75};
    default: return std::nullopt;
  }
}

std::string hex(rgb c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", c.red, c.green, c.blue);
  return text;
}

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

void append_escaped(std::string& out, char32_t ch) {
  switch (ch) {
    case U'&': out += "&amp;"; break;
    case U'<': out += "&lt;"; break;
    case U'>': out += "&gt;"; break;
    default:
      // Controls are not allowed in XML text at all.
      if (ch < 0x20 || ch == 0x7F) {
        out += '?';
      } else {
        append_utf8(out, ch);
      }
  }
}

void append_rect(std::string& out, double x, double y, double width, double height, rgb fill, double opacity) {
  out += "<rect x=\"" + number(x) + "\" y=\"" + number(y) + "\" width=\"" + number(width) + "\" height=\"" +
         number(height) + "\" fill=\"" + hex(fill) + "\"";
  if (opacity < 1) out += " fill-opacity=\"" + number(opacity) + "\"";
  out += "/>\n";
}

bool is_text(char32_t ch) { return ch != U' ' && ch != 0 && !block_of(ch); }

// Backgrounds: one rectangle per run of one colour in a row.
void append_backgrounds(std::string& out, const std::vector<screen_cell>& row, int y) {
  size_t start = 0;
  for (size_t c = 1; c <= row.size(); ++c) {
    if (c < row.size() && row[c].background == row[start].background) continue;
    append_rect(out, double(start) * cell_width, y, double(c - start) * cell_width, cell_height, row[start].background,
                1);
    start = c;
  }
}

// Blocks: one rectangle per run of the same block in the same colour.
void append_blocks(std::string& out, const std::vector<screen_cell>& row, int y) {
  size_t c = 0;
  while (c < row.size()) {
    const std::optional<block_shape> shape = block_of(row[c].ch);
    if (!shape) {
      ++c;
      continue;
    }
    size_t end = c + 1;
    while (end < row.size() && row[end].ch == row[c].ch && row[end].foreground == row[c].foreground) ++end;
    const double run = double(end - c);
    // A half that runs across cells is one rectangle; a left or right
    // half stays one per cell.
    if (shape->width == 1) {
      append_rect(out, double(c) * cell_width, y + shape->top * cell_height, run * cell_width,
                  shape->height * cell_height, row[c].foreground, shape->opacity);
    } else {
      for (size_t i = c; i < end; ++i) {
        append_rect(out, (double(i) + shape->left) * cell_width, y, shape->width * cell_width, cell_height,
                    row[c].foreground, shape->opacity);
      }
    }
    c = end;
  }
}

// Text: one <text> per run of one colour, each character given its own x.
// Blanks inside a run stay in it (xml:space="preserve"), so a phrase
// reads whole in the file.
void append_texts(std::string& out, const std::vector<screen_cell>& row, int y) {
  size_t c = 0;
  while (c < row.size()) {
    if (!is_text(row[c].ch)) {
      ++c;
      continue;
    }
    size_t end = c + 1;
    size_t last_text = c;
    while (end < row.size() && !block_of(row[end].ch) && row[end].foreground == row[c].foreground) {
      if (is_text(row[end].ch)) last_text = end;
      ++end;
    }
    end = last_text + 1;
    std::string xs;
    std::string text;
    for (size_t i = c; i < end; ++i) {
      if (!xs.empty()) xs += ' ';
      xs += std::to_string(int(i) * cell_width);
      append_escaped(text, row[i].ch == 0 ? U' ' : row[i].ch);
    }
    out += "<text x=\"" + xs + "\" y=\"" + std::to_string(y + baseline) + "\" fill=\"" + hex(row[c].foreground) +
           "\">" + text + "</text>\n";
    c = end;
  }
}

}  // namespace

rgb palette_colour(int index) {
  static constexpr std::array<rgb, 16> palette = {{
      {0x00, 0x00, 0x00},
      {0xAA, 0x00, 0x00},
      {0x00, 0xAA, 0x00},
      {0xAA, 0x55, 0x00},
      {0x00, 0x00, 0xAA},
      {0xAA, 0x00, 0xAA},
      {0x00, 0xAA, 0xAA},
      {0xAA, 0xAA, 0xAA},
      {0x55, 0x55, 0x55},
      {0xFF, 0x55, 0x55},
      {0x55, 0xFF, 0x55},
      {0xFF, 0xFF, 0x55},
      {0x55, 0x55, 0xFF},
      {0xFF, 0x55, 0xFF},
      {0x55, 0xFF, 0xFF},
      {0xFF, 0xFF, 0xFF},
  }};
  return palette[size_t(index) % palette.size()];
}

std::string screen_svg(const screen_rows& rows, const std::string& title) {
  size_t columns = 0;
  for (const auto& row : rows) columns = std::max(columns, row.size());
  const std::string width = std::to_string(int(columns) * cell_width);
  const std::string height = std::to_string(int(rows.size()) * cell_height);
  std::string out;
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width + "\" height=\"" + height + "\" viewBox=\"0 0 " +
         width + " " + height + "\" xml:space=\"preserve\">\n";
  out += "<title>";
  for (char c : title) append_escaped(out, char32_t(static_cast<unsigned char>(c)));
  out += "</title>\n";
  out += "<g shape-rendering=\"crispEdges\">\n";
  for (size_t r = 0; r < rows.size(); ++r) append_backgrounds(out, rows[r], int(r) * cell_height);
  for (size_t r = 0; r < rows.size(); ++r) append_blocks(out, rows[r], int(r) * cell_height);
  out += "</g>\n";
  out += "<g font-family=\"DejaVu Sans Mono, Menlo, Consolas, monospace\" font-size=\"" + std::to_string(font_size) +
         "\">\n";
  for (size_t r = 0; r < rows.size(); ++r) append_texts(out, rows[r], int(r) * cell_height);
  out += "</g>\n</svg>\n";
  return out;
}

}  // namespace k1::pictures
