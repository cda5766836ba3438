// Measures what showing things costs: memory and time of the Send list and
// the directory listing in a directory of many entries, and the terminal
// bytes of a full redraw after a resize and of the main menu bar opened
// again after a flow, against what an ideal diff of the same frames writes.
// Prints one line per figure and writes the same figures as JSON.
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_report.h"
#include "pty_program.h"

namespace k1::bench {
namespace {

namespace fs = std::filesystem;

const std::string key_enter = "\r";
const std::string key_escape = "\x1b";

using k1::bench::report;

// A scratch directory for one run.
struct scratch_dir : k1::bench::workspace {
  scratch_dir() : k1::bench::workspace("k1screenbench") {}
};

// `count` empty bank files, made in a shuffled order so the directory is
// not read back in name order.
void fill_with_bank_files(const fs::path& dir, int count) {
  std::vector<int> order(static_cast<size_t>(count));
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), std::mt19937(17));
  char name[32];
  for (int n : order) {
    std::snprintf(name, sizeof name, "P%06d.K1", n);
    const int fd = ::open((dir / name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + (dir / name).string());
    ::close(fd);
  }
}

bool main_menu_drawn(const pty_program& p) {
  const std::string r = p.row(23);
  return r.find("Help") != std::string::npos && r.find("Quit") != std::string::npos &&
         r.find("Receive") != std::string::npos;
}

pty_program& wait_for_main_menu(pty_program& p) {
  if (!p.pump_until([&] { return main_menu_drawn(p); }, 60.0)) throw std::runtime_error("no main menu");
  p.settle(0.3);
  return p;
}

double seconds_since(steady::time_point start) { return std::chrono::duration<double>(steady::now() - start).count(); }

// From Enter on the Send item to the report of the names left out.
double time_send_list(pty_program& p) {
  p.send("s");
  p.settle(0.2);
  const auto start = steady::now();
  p.send(key_enter);
  if (!p.pump_until([&] { return p.shows("Too Many Files Found"); }, 120.0)) {
    throw std::runtime_error("the Send list never said it left names out");
  }
  // The box is the last thing written before its pause: when the output
  // came is more exact than when it was seen.
  const double elapsed = std::chrono::duration<double>(p.last_output() - start).count();
  p.send(" ");  // ends the message box's pause
  p.pump_until([&] { return !p.shows("Too Many Files Found"); }, 10.0);
  p.settle(0.3);
  p.send(key_escape);
  wait_for_main_menu(p);
  return elapsed;
}

// From Enter on the typed filespec to the main menu bar back under the
// drawn listing.
double time_listing(pty_program& p) {
  p.send("d");
  p.settle(0.2);
  p.send(key_enter);
  if (!p.pump_until([&] { return p.shows("Enter Filespec"); }, 10.0)) throw std::runtime_error("no filespec prompt");
  p.settle(0.2);
  p.send("*.*");
  p.settle(0.2);
  const auto start = steady::now();
  p.send(key_enter);
  if (!p.pump_until([&] { return main_menu_drawn(p) && p.row(7).find("╔") != std::string::npos; }, 120.0)) {
    throw std::runtime_error("the listing was never drawn");
  }
  // The bar is the last thing written before the main menu waits.
  const double elapsed = std::chrono::duration<double>(p.last_output() - start).count();
  p.settle(0.3);
  return elapsed;
}

struct list_times {
  double send_list = 1e9;
  double listing = 1e9;
  long peak_kb = 0;
};

// The best of a few rounds: each listing marks the Send list stale, so
// every round searches the directory again.
list_times time_lists(const std::string& program, const fs::path& dir, int rounds) {
  pty_program p({program, "--emulate"}, dir.string());
  wait_for_main_menu(p);
  list_times t;
  for (int i = 0; i < rounds; ++i) {
    t.send_list = std::min(t.send_list, time_send_list(p));
    t.listing = std::min(t.listing, time_listing(p));
  }
  t.peak_kb = p.peak_rss_kb();
  if (std::getenv("K1BENCH_VERBOSE") != nullptr) {
    std::fprintf(stderr, "  %s: Send list %.2f ms, listing %.2f ms, peak %ld kB\n", dir.filename().c_str(),
                 1000 * t.send_list, 1000 * t.listing, t.peak_kb);
  }
  return t;
}

// The screen as libvterm holds it: each cell's character and colours.
struct shown_cell {
  char32_t ch = U' ';
  std::array<char, 7> look{};  // foreground and background RGB, reverse
  bool operator==(const shown_cell&) const = default;
};
using snapshot = std::vector<shown_cell>;

std::vector<char32_t> code_points(const std::string& utf8) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    const int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? b : b & (0xFF >> (length + 1));
    for (int k = 1; k < length && i + size_t(k) < utf8.size(); ++k) c = (c << 6) | (utf8[i + size_t(k)] & 0x3F);
    out.push_back(c);
    i += size_t(length);
  }
  return out;
}

snapshot take_snapshot(const pty_program& p) {
  snapshot s(25 * 80);
  for (int r = 1; r <= 25; ++r) {
    const std::string text = p.row(r);
    const std::vector<char32_t> chars = code_points(text);
    const std::string signature = p.row_signature(r);
    const std::string looks = signature.substr(text.size());
    for (int c = 0; c < 80; ++c) {
      shown_cell& cell = s[size_t((r - 1) * 80 + c)];
      if (size_t(c) < chars.size()) cell.ch = chars[size_t(c)];
      for (size_t k = 0; k < 7 && size_t(c) * 7 + k < looks.size(); ++k) cell.look[k] = looks[size_t(c) * 7 + k];
    }
  }
  return s;
}

size_t utf8_length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

size_t escape_length(const std::string& parameters) { return 3 + parameters.size(); }  // ESC [ ... final

// The colour change from the cell written last to `now`: "\033[3x;4xm",
// shorter when one colour stays, with the reverse flag when it changes.
size_t colour_change_bytes(const shown_cell* last, const shown_cell& now) {
  if (last != nullptr && last->look == now.look) return 0;
  const bool fg = last == nullptr || !std::equal(now.look.begin(), now.look.begin() + 3, last->look.begin());
  const bool bg = last == nullptr || !std::equal(now.look.begin() + 3, now.look.begin() + 6, last->look.begin() + 3);
  const bool reverse = last == nullptr || now.look[6] != last->look[6];
  size_t bytes = 0;
  if (fg || bg) bytes += fg && bg ? 8 : 5;
  if (reverse) bytes += 4;
  return bytes;
}

// What a writer that knows both screens sends to turn one into the other:
// a cursor move to each run of changed cells, each changed cell's
// character once, a run of blanks erased when that is shorter, and a
// colour change only where the colours change between the cells written.
size_t ideal_diff_bytes(const snapshot& before, const snapshot& after) {
  size_t bytes = 0;
  const shown_cell* last_written = nullptr;
  for (int r = 0; r < 25; ++r) {
    const shown_cell* row = &after[size_t(r * 80)];
    const shown_cell* was = &before[size_t(r * 80)];
    for (int c = 0; c < 80;) {
      if (row[c] == was[c]) {
        ++c;
        continue;
      }
      int end = c;
      while (end < 80 && !(row[end] == was[end])) ++end;
      bytes += escape_length(std::to_string(r + 1) + ";" + std::to_string(c + 1) + "H");
      while (c < end) {
        bytes += colour_change_bytes(last_written, row[c]);
        last_written = &row[c];
        int same = 1;
        while (row[c].ch == U' ' && c + same < end && row[c + same] == row[c]) ++same;
        if (same > 1) {
          const size_t erase = escape_length(std::to_string(same) + "X") +
                               (c + same < end ? escape_length(std::to_string(same) + "C") : 0);
          bytes += std::min(size_t(same), erase);
          c += same;
          continue;
        }
        bytes += utf8_length(row[c].ch);
        ++c;
      }
    }
  }
  return bytes;
}

struct redraw_cost {
  size_t written = 0;
  size_t ideal = 0;
  size_t direct = 0;  // an ideal diff from the first screen straight to the last
  int frames = 0;
};

// Sends `keys` and follows the screen until it is quiet: the bytes the
// program wrote, and the sum over the frames seen of what an ideal diff
// from each frame to the next writes. A frame is what the screen shows
// when the output pauses for a moment; frames that arrive together count
// as one, which only makes the ideal smaller.
redraw_cost follow_redraw(pty_program& p, const std::string& keys, double quiet = 0.4) {
  redraw_cost cost;
  snapshot shown = take_snapshot(p);
  const snapshot first = shown;
  const size_t before = p.output_bytes();
  p.send(keys);
  auto last_change = steady::now();
  size_t seen = before;
  bool pending = false;
  while (seconds_since(last_change) < quiet) {
    p.pump(0.002);
    if (p.output_bytes() != seen) {
      seen = p.output_bytes();
      last_change = steady::now();
      pending = true;
      continue;
    }
    if (pending) {
      const snapshot now = take_snapshot(p);
      cost.ideal += ideal_diff_bytes(shown, now);
      shown = now;
      ++cost.frames;
      pending = false;
    }
  }
  cost.written = p.output_bytes() - before;
  cost.direct = ideal_diff_bytes(first, shown);
  return cost;
}

// The pty's size changes; the kernel tells the program with SIGWINCH.
size_t bytes_of_resize(pty_program& p, int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  p.settle(0.3);
  const size_t before = p.output_bytes();
  if (::ioctl(p.master(), TIOCSWINSZ, &size) != 0) throw std::runtime_error("TIOCSWINSZ failed");
  p.settle(0.5);
  return p.output_bytes() - before;
}

struct resize_cost {
  size_t worst = 0;
  size_t ideal = 0;  // of the screen that took the most
};

// The largest full redraw after a resize, taken on the main menu, the Send
// list and a directory listing, each resized to a taller terminal and
// back; beside it what an ideal writer sends to draw that screen on a
// cleared terminal.
resize_cost worst_resize_redraw(pty_program& p) {
  resize_cost cost;
  auto resize_twice = [&](const char* where) {
    const size_t taller = bytes_of_resize(p, 26, 80);
    const size_t back = bytes_of_resize(p, 25, 80);
    const snapshot shown = take_snapshot(p);
    snapshot cleared(shown.size());
    for (shown_cell& c : cleared) c.look = shown.back().look;
    const size_t ideal = std::string("\033[H\033[2J").size() + ideal_diff_bytes(cleared, shown);
    if (std::getenv("K1BENCH_VERBOSE") != nullptr) {
      std::fprintf(stderr, "  resize on %s: %zu bytes taller, %zu back, ideal %zu\n", where, taller, back, ideal);
    }
    if (std::max(taller, back) > cost.worst) cost = {std::max(taller, back), ideal};
  };
  resize_twice("the main menu");
  p.send("s");
  p.settle(0.2);
  p.send(key_enter);
  p.settle(0.5);
  resize_twice("the Send list");
  p.send(key_escape);
  wait_for_main_menu(p);
  p.send("d");
  p.settle(0.2);
  p.send(key_enter);
  p.settle(0.3);
  p.send(key_enter);
  wait_for_main_menu(p);
  resize_twice("a directory listing");
  if (!main_menu_drawn(p)) throw std::runtime_error("the main menu is not back after the resizes");
  return cost;
}

void bench_redraws(const std::string& program, report& r) {
  scratch_dir ws;
  for (const char* name : {"piano.K1", "strings.K1", "brass.K1"}) std::ofstream(ws.dir / name) << "not a bank";
  pty_program p({program, "--emulate"}, ws.dir.string());
  wait_for_main_menu(p);
  const resize_cost resize = worst_resize_redraw(p);
  r.add("terminal bytes, full redraw after a resize (worst of 3)", double(resize.worst), "bytes", "<", 8 * 1024);
  r.info("  what an ideal writer sends for that screen", double(resize.ideal), "bytes");

  // The Send list, left with Escape: the list window closes, the header
  // box and the main menu bar come back.
  p.send("s");
  p.settle(0.2);
  p.send(key_enter);
  p.settle(0.5);
  const redraw_cost after_send = follow_redraw(p, key_escape);
  // A directory listing: its prompt window in the bar's place gives way
  // to the listing and the main menu bar.
  p.send("d");
  p.settle(0.2);
  p.send(key_enter);
  p.settle(0.3);
  const redraw_cost after_listing = follow_redraw(p, key_enter);
  if (!main_menu_drawn(p)) throw std::runtime_error("the main menu is not back after the listing");
  if (std::getenv("K1BENCH_VERBOSE") != nullptr) {
    std::fprintf(stderr, "  after the Send list: %zu written, %zu ideal over %d frames, %zu first to last\n",
                 after_send.written, after_send.ideal, after_send.frames, after_send.direct);
    std::fprintf(stderr, "  after a listing: %zu written, %zu ideal over %d frames, %zu first to last\n",
                 after_listing.written, after_listing.ideal, after_listing.frames, after_listing.direct);
  }
  // The bar was gone from the screen through the Send flow: it grows
  // again, and each frame of that is what changed. After a listing the
  // prompt window stood where the bar comes back, of the same look:
  // what changed is the difference between the two screens alone.
  r.add("terminal bytes, main menu back after the Send list", double(after_send.written), "bytes",
        "<=", double(after_send.ideal) * 1.1);
  r.info("  an ideal diff of each frame to the next", double(after_send.ideal), "bytes");
  r.add("terminal bytes, main menu back after a listing", double(after_listing.written), "bytes",
        "<=", double(after_listing.direct) * 1.1);
  r.info("  an ideal diff, the listing's last frame to the menu", double(after_listing.direct), "bytes");
}

void bench_lists(const std::string& program, report& r) {
  constexpr int base_count = 300;
  constexpr int small_count = 10000;
  constexpr int large_count = 100000;
  scratch_dir base, small, large;
  fill_with_bank_files(base.dir, base_count);
  fill_with_bank_files(small.dir, small_count);
  fill_with_bank_files(large.dir, large_count);
  const list_times t0 = time_lists(program, base.dir, 5);
  const list_times t1 = time_lists(program, small.dir, 5);
  const list_times t2 = time_lists(program, large.dir, 5);

  r.add("peak resident memory, 100,000 directory entries", double(t2.peak_kb) / 1024.0, "MB", "<", 10.0);
  r.info("peak resident memory, 300 directory entries", double(t0.peak_kb) / 1024.0, "MB");
  r.info("Send list of 100,000 bank files", 1000.0 * t2.send_list, "ms");
  r.info("directory listing of 100,000 entries", 1000.0 * t2.listing, "ms");
  // Per entry beyond the 300 of a small directory, so the fixed cost of
  // drawing the screen does not hide how the time grows.
  auto per_entry = [&](double t, double base_time, int count) {
    return std::max(0.0, t - base_time) / double(count - base_count) * 1e6;
  };
  const double send_small = per_entry(t1.send_list, t0.send_list, small_count);
  const double send_large = per_entry(t2.send_list, t0.send_list, large_count);
  const double listing_small = per_entry(t1.listing, t0.listing, small_count);
  const double listing_large = per_entry(t2.listing, t0.listing, large_count);
  r.info("Send list, time per entry at 10,000", send_small, "us");
  r.info("Send list, time per entry at 100,000", send_large, "us");
  r.add("Send list, time per entry 100,000 / 10,000", send_large / send_small, "ratio", "<=", 1.25);
  r.info("directory listing, time per entry at 10,000", listing_small, "us");
  r.info("directory listing, time per entry at 100,000", listing_large, "us");
  r.add("directory listing, time per entry 100,000 / 10,000", listing_large / listing_small, "ratio", "<=", 1.25);
}

}  // namespace
}  // namespace k1::bench

int main(int argc, char** argv) {
  using namespace k1::bench;
  if (argc < 2) {
    std::fprintf(stderr, "usage: screen_bench PROGRAM [RESULTS.json]\n");
    return 2;
  }
  const std::string program = fs::absolute(argv[1]).string();
  const fs::path json = argc > 2 ? fs::path(argv[2]) : fs::path("bench-screen-results.json");
  // The program must find no interface of its own choosing.
  ::unsetenv("K1TONQUILL_MIDI");
  report r(52);
  try {
    bench_redraws(program, r);
    bench_lists(program, r);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "screen_bench: %s\n", e.what());
    r.write_json(json);
    return 1;
  }
  r.write_json(json);
  return r.all_met() ? 0 : 1;
}
