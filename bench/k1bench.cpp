// Measures the built program against the limits it must meet: transfer
// time against the wire, CPU while idle and during transfers, terminal
// bytes, start-up time and peak memory. Prints one line per figure and
// writes the same figures as JSON.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "k1_server.h"
#include "pty_program.h"

namespace k1::bench {
namespace {

namespace fs = std::filesystem;

constexpr double byte_seconds = 10.0 / 31250.0;
const std::string key_enter = "\r";
const std::string key_right = "\x1b[C";
const std::string key_down = "\x1b[B";
const std::string key_escape = "\x1b";

struct figure {
  std::string name;
  double value;
  std::string unit;
  std::string comparison;  // "<=" or "<"
  double limit;
  bool met() const { return comparison == "<=" ? value <= limit : value < limit; }
};

class report {
 public:
  void add(const std::string& name, double value, const std::string& unit, const std::string& comparison,
           double limit) {
    figures_.push_back({name, value, unit, comparison, limit});
    const figure& f = figures_.back();
    std::printf("%-44s %10.3f %-6s (limit %s %g) %s\n", f.name.c_str(), f.value, f.unit.c_str(),
                f.comparison.c_str(), f.limit, f.met() ? "met" : "NOT MET");
    std::fflush(stdout);
  }
  void write_json(const fs::path& path) const {
    std::ofstream out(path);
    out << "[\n";
    for (size_t i = 0; i < figures_.size(); ++i) {
      const figure& f = figures_[i];
      out << "  {\"name\": \"" << f.name << "\", \"value\": " << f.value << ", \"unit\": \"" << f.unit
          << "\", \"limit\": \"" << f.comparison << " " << f.limit << "\", \"met\": " << (f.met() ? "true" : "false")
          << "}" << (i + 1 < figures_.size() ? "," : "") << "\n";
    }
    out << "]\n";
  }
  bool all_met() const {
    for (const figure& f : figures_) {
      if (!f.met()) return false;
    }
    return true;
  }

 private:
  std::vector<figure> figures_;
};

struct workspace {
  fs::path dir;
  workspace() {
    std::string pattern = (fs::temp_directory_path() / "k1bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    dir = pattern;
  }
  ~workspace() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

bool main_menu_drawn(const pty_program& p) {
  const std::string r = p.row(23);
  return r.find("Help") != std::string::npos && r.find("Quit") != std::string::npos &&
         r.find("Receive") != std::string::npos;
}

// CPU share of one core while the program sits where it is.
double idle_cpu_share(pty_program& p, double seconds) {
  p.settle();
  const double before = p.cpu_seconds();
  p.pump(seconds);
  return (p.cpu_seconds() - before) / seconds;
}

// How long the screen takes to show a light bar move after the key.
double worst_key_latency(pty_program& p, int presses) {
  double worst = 0;
  for (int i = 0; i < presses; ++i) {
    const std::string before = p.row_signature(23);
    const auto sent = steady::now();
    p.send(i % 2 == 0 ? "\x1b[D" : key_right);
    p.pump_until([&] { return p.row_signature(23) != before; }, 2.0);
    worst = std::max(worst, std::chrono::duration<double>(steady::now() - sent).count());
    p.settle(0.1);
  }
  return worst;
}

double start_up_seconds(const std::string& program, const std::vector<std::string>& options, const fs::path& dir,
                        size_t* frame_bytes) {
  std::vector<std::string> args{program};
  args.insert(args.end(), options.begin(), options.end());
  const auto start = steady::now();
  pty_program p(args, dir.string());
  if (!p.pump_until([&] { return main_menu_drawn(p); }, 20.0)) return -1;
  p.settle(0.2);
  if (frame_bytes != nullptr) *frame_bytes = p.output_bytes();
  return std::chrono::duration<double>(p.last_output() - start).count();
}

// Waits until `name` exists and returns the time on the server's clock.
double wait_for_file(k1_server& k1, pty_program& p, const fs::path& file) {
  p.pump_until([&] { return fs::exists(file); }, 30.0);
  return k1.now();
}

void bench_receive_and_send(const std::string& program, report& r) {
  workspace ws;
  k1_server k1;
  pty_program p({program, "--midi", k1.device()}, ws.dir.string());
  if (!p.pump_until([&] { return main_menu_drawn(p); }, 20.0)) throw std::runtime_error("no main menu");
  p.settle();
  r.add("idle CPU, main menu", 100.0 * idle_cpu_share(p, 10.0), "%", "<", 1.0);
  r.add("key to screen, light bar moved (worst of 10)", 1000.0 * worst_key_latency(p, 10), "ms", "<", 20);

  struct kind {
    const char* name;
    int item_downs;  // moves in the receive menu from its first item
    long file_bytes;
  };
  // Items: 1 All Data Internal, 2 Single 'I' Internal, 7 Multi Internal.
  const kind kinds[] = {{"Single", 1, 2826}, {"Multi", 6, 2442}, {"All Data", 0, 8092}};
  for (const kind& k : kinds) {
    const fs::path file = ws.dir / (std::string("r") + std::to_string(k.file_bytes) + ".K1");
    p.send("r");
    p.settle(0.2);
    p.send(key_enter);
    p.settle(0.3);
    for (int i = 0; i < k.item_downs; ++i) {
      // Three items a column: Down moves within a column, Right across.
      p.send(key_down);
      p.settle(0.05);
    }
    p.send(key_enter);
    p.settle(0.2);
    p.send(file.stem().string());
    k1.start_span();
    const double cpu_before = p.cpu_seconds();
    p.send(key_enter);
    const double done = wait_for_file(k1, p, file);
    p.settle(0.2);
    if (!fs::exists(file) || long(fs::file_size(file)) != k.file_bytes) {
      throw std::runtime_error(std::string("the ") + k.name + " bank was not received as a " +
                               std::to_string(k.file_bytes) + "-byte file");
    }
    const double cpu = p.cpu_seconds() - cpu_before;
    const auto span = k1.current();
    const double transfer = done - span.first_in;
    const double wire = double(span.bytes_in + span.bytes_out) * byte_seconds;
    if (std::getenv("K1BENCH_VERBOSE") != nullptr) {
      std::fprintf(stderr, "  %s: %ld bytes in, %ld out, first in %.4f, last out %.4f, file %.4f\n", k.name,
                   span.bytes_in, span.bytes_out, span.first_in, span.last_out, done);
    }
    r.add(std::string("receive ") + k.name + ": transfer / wire time", transfer / wire, "ratio", "<=", 1.03);
    if (std::string(k.name) == "All Data") r.add("CPU during receive All Data", 100.0 * cpu / transfer, "%", "<", 10.0);
    p.settle(0.5);
  }

  // Send each bank back. The list is sorted: r2442 (Multi), r2826
  // (Single), r8092 (All Data); every Send starts on its first file.
  struct send_case {
    const char* name;
    int list_downs;
    bool all_data;
  };
  const send_case sends[] = {{"Multi", 0, false}, {"Single", 1, false}, {"All Data", 2, true}};
  bool first_send = true;
  for (const send_case& c : sends) {
    p.send("s");
    p.settle(0.2);
    p.send(key_enter);
    p.settle(0.5);
    int downs = c.list_downs;
    if (first_send) {
      r.add("idle CPU, Send list", 100.0 * idle_cpu_share(p, 10.0), "%", "<", 1.0);
      const size_t before_move = p.output_bytes();
      p.send(key_down);
      p.settle(0.3);
      r.add("terminal bytes, light bar moved one item", double(p.output_bytes() - before_move), "bytes", "<", 200);
      p.send("\x1b[A");  // back up
      p.settle(0.3);
      first_send = false;
    }
    for (int i = 0; i < downs; ++i) {
      p.send(key_down);
      p.settle(0.1);
    }
    p.send(key_enter);
    p.settle(0.5);
    // The All Data menu opens on View; the target is the next item.
    if (c.all_data) {
      p.send(key_right);
      p.settle(0.2);
    }
    k1.start_span();
    const double cpu_before = p.cpu_seconds();
    p.send(key_enter);
    const long answers = c.all_data ? 21 : 7;
    p.pump_until([&] { return k1.current().bytes_out >= answers && p.shows("Write Successful"); }, 30.0);
    const double cpu = p.cpu_seconds() - cpu_before;
    const auto span = k1.current();
    const double transfer = span.last_out - span.first_in;
    const double pauses = c.all_data ? 2.0 : 0.0;
    const double wire = double(span.bytes_in + span.bytes_out) * byte_seconds + pauses;
    r.add(std::string("send ") + c.name + ": transfer / (wire time + pauses)", transfer / wire, "ratio", "<=", 1.03);
    if (c.all_data) r.add("CPU during send All Data", 100.0 * cpu / transfer, "%", "<", 10.0);
    p.pump_until([&] { return !p.shows("Write Successful"); }, 10.0);
    p.settle(0.5);
  }

  // A rejected file opens and closes the message box.
  std::ofstream(ws.dir / "aaa.K1") << "not a bank";
  p.send("d");
  p.settle(0.2);
  p.send(key_enter);
  p.settle(0.3);
  p.send(key_enter);  // empty filespec: the current directory
  p.settle(0.5);
  r.add("idle CPU, directory listing", 100.0 * idle_cpu_share(p, 10.0), "%", "<", 1.0);
  p.send("s");
  p.settle(0.2);
  p.send(key_enter);
  p.settle(0.5);
  const size_t before_box = p.output_bytes();
  p.send(key_enter);  // aaa.K1 sorts first
  p.pump_until([&] { return p.shows("Not a K1"); }, 5.0);
  p.pump_until([&] { return !p.shows("Not a K1"); }, 10.0);
  p.settle(0.3);
  r.add("terminal bytes, message box opened and closed", double(p.output_bytes() - before_box), "bytes", "<", 2048);
  r.add("peak resident memory", double(p.peak_rss_kb()) / 1024.0, "MB", "<", 10.0);
}

}  // namespace
}  // namespace k1::bench

int main(int argc, char** argv) {
  using namespace k1::bench;
  if (argc < 2) {
    std::fprintf(stderr, "usage: k1bench PROGRAM [RESULTS.json]\n");
    return 2;
  }
  const std::string program = fs::absolute(argv[1]).string();
  const fs::path json = argc > 2 ? fs::path(argv[2]) : fs::path("bench-results.json");
  report r;
  try {
    workspace ws;
    size_t frame = 0;
    r.add("start-up to the first main menu, no interface", 1000.0 * start_up_seconds(program, {}, ws.dir, &frame), "ms",
          "<", 100);
    r.add("terminal bytes, full first frame", double(frame), "bytes", "<", 12 * 1024);
    r.add("start-up to the first main menu, emulated K1",
          1000.0 * start_up_seconds(program, {"--emulate"}, ws.dir, nullptr), "ms", "<", 100);
    bench_receive_and_send(program, r);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "k1bench: %s\n", e.what());
    r.write_json(json);
    return 1;
  }
  r.write_json(json);
  return r.all_met() ? 0 : 1;
}
