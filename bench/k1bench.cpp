// Measures the built program against the limits it must meet: start-up,
// transfer time against the wire on a quiet machine and with every core
// busy, CPU while idle and during transfers, system calls per byte on the
// link, wake-ups while idle, terminal bytes and peak memory. Prints one
// line per figure and writes the same figures as JSON.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_report.h"
#include "cpu_load.h"
#include "k1_server.h"
#include "pty_program.h"

extern char** environ;

namespace k1::bench {
namespace {

using k1::bench::cpu_load;

namespace fs = std::filesystem;

constexpr double byte_seconds = 10.0 / 31250.0;
constexpr double all_data_pauses = 2.0;
const std::string key_enter = "\r";
const std::string key_right = "\x1b[C";
const std::string key_down = "\x1b[B";

using k1::bench::report;

// A scratch directory for one run.
struct scratch_dir : k1::bench::workspace {
  scratch_dir() : k1::bench::workspace("k1bench") {}
};

// Every system call the program makes while attached, counted by strace
// (-c -f: all of them, of every kind, in every thread). Needs the right to
// trace the program: the same user with kernel.yama.ptrace_scope 0, or root.
class syscall_count {
 public:
  bool attach(pid_t pid) {
    summary_ = files_.dir / "summary.txt";
    const fs::path log = files_.dir / "log.txt";
    const std::string pid_text = std::to_string(pid);
    std::vector<std::string> args = {"strace", "-f", "-c", "-o", summary_.string(), "-p", pid_text};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int r = posix_spawnp(&strace_, "strace", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (r != 0) {
      strace_ = -1;
      return false;
    }
    for (int i = 0; i < 500; ++i) {
      std::ifstream in(log);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (text.find("attached") != std::string::npos) return true;
      if (waitpid(strace_, nullptr, WNOHANG) == strace_) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::fprintf(stderr, "k1bench: strace could not attach to the program (see kernel.yama.ptrace_scope)\n");
    detach();
    return false;
  }
  // The calls counted, or -1.
  long detach() {
    if (strace_ <= 0) return -1;
    kill(strace_, SIGINT);
    waitpid(strace_, nullptr, 0);
    strace_ = -1;
    std::ifstream in(summary_);
    std::string line;
    const bool verbose = std::getenv("K1BENCH_VERBOSE") != nullptr;
    while (std::getline(in, line)) {
      // Which calls they were, for whoever looks into the figure.
      if (verbose) std::fprintf(stderr, "  %s\n", line.c_str());
      std::istringstream fields(line);
      std::vector<std::string> f;
      for (std::string w; fields >> w;) f.push_back(w);
      if (!f.empty() && f.back() == "total" && f.size() >= 5) return std::stol(f[3]);
    }
    return -1;
  }

 private:
  scratch_dir files_;
  pid_t strace_ = -1;
  fs::path summary_;
};

bool main_menu_drawn(const pty_program& p) {
  const std::string r = p.row(23);
  return r.find("Help") != std::string::npos && r.find("Quit") != std::string::npos &&
         r.find("Receive") != std::string::npos;
}

// The title screen and the about box, whole: the first frame the program
// shows, before any window grows.
bool first_frame_drawn(const pty_program& p) { return p.shows("Version 2.0") && p.shows("K1 Tonquill librarian"); }

double idle_cpu_share(pty_program& p, double seconds, double* wake_ups_a_second = nullptr) {
  p.settle();
  const double before = p.cpu_seconds();
  const long woken = p.wake_ups();
  p.pump(seconds);
  if (wake_ups_a_second != nullptr) *wake_ups_a_second = double(p.wake_ups() - woken) / seconds;
  return (p.cpu_seconds() - before) / seconds;
}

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

struct start_up {
  double first_frame = -1;
  double main_menu = -1;
  size_t main_menu_bytes = 0;
};

start_up measure_start_up(const std::string& program, const std::vector<std::string>& options, const fs::path& dir) {
  std::vector<std::string> args{program};
  args.insert(args.end(), options.begin(), options.end());
  start_up s;
  const auto start = steady::now();
  pty_program p(args, dir.string());
  if (!p.pump_until([&] { return first_frame_drawn(p); }, 20.0)) return s;
  s.first_frame = std::chrono::duration<double>(p.last_output() - start).count();
  if (!p.pump_until([&] { return main_menu_drawn(p); }, 20.0)) return s;
  p.settle(0.2);
  s.main_menu = std::chrono::duration<double>(p.last_output() - start).count();
  s.main_menu_bytes = p.output_bytes();
  return s;
}

struct bank_kind {
  const char* name;
  int receive_downs;  // moves in the receive menu from its first item
  long file_bytes;
  bool all_data;
};
// Items: 1 All Data Internal, 2 Single 'I' Internal, 7 Multi Internal.
const bank_kind single_kind{"Single", 1, 2826, false};
const bank_kind multi_kind{"Multi", 6, 2442, false};
const bank_kind all_data_kind{"All Data", 0, 8092, true};

struct transfer {
  double ratio = 0;        // transfer time / (wire time + pauses)
  double cpu_share = 0;    // CPU / transfer time
  double cpu_on_wire = 0;  // CPU / (transfer time - pauses)
  long bytes = 0;          // both ways on the link
  long syscalls = -1;      // while counted
};

// The program and its K1, driven through the flows.
struct rig {
  pty_program& p;
  k1_server& k1;
  fs::path dir;
  syscall_count* counter = nullptr;

  void start_counting() {
    if (counter != nullptr && !counter->attach(p.pid())) counter = nullptr;
  }
  long stop_counting() { return counter != nullptr ? counter->detach() : -1; }

  // Receives `k` under `stem`.K1. Transfer time runs from the first byte
  // of the request on the link to the saved file.
  transfer receive(const bank_kind& k, const std::string& stem) {
    const fs::path file = dir / (stem + ".K1");
    p.send("r");
    p.settle(0.2);
    p.send(key_enter);
    p.settle(0.3);
    for (int i = 0; i < k.receive_downs; ++i) {
      // Three items a column: Down moves within a column, Right across.
      p.send(key_down);
      p.settle(0.05);
    }
    p.send(key_enter);
    p.settle(0.2);
    p.send(stem);
    p.settle(0.1);
    // The saved file is moved into place whole: its arrival in the
    // directory is the moment the receive is done.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch >= 0) inotify_add_watch(watch, dir.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    double done = 0;
    start_counting();
    k1.start_span();
    const double cpu_before = p.cpu_seconds();
    p.send(key_enter);
    p.pump_until(
        [&] {
          alignas(inotify_event) char events[4096];
          while (watch >= 0 && read(watch, events, sizeof events) > 0) {
          }
          if (!fs::exists(file)) return false;
          done = k1.now();
          return true;
        },
        30.0, watch);
    if (watch >= 0) close(watch);
    const double cpu = p.cpu_seconds() - cpu_before;
    transfer t;
    t.syscalls = stop_counting();
    p.settle(0.2);
    if (!fs::exists(file) || long(fs::file_size(file)) != k.file_bytes) {
      throw std::runtime_error(std::string("the ") + k.name + " bank was not received as a " +
                               std::to_string(k.file_bytes) + "-byte file");
    }
    const auto span = k1.current();
    const double time = done - span.first_in;
    t.bytes = span.bytes_in + span.bytes_out;
    t.ratio = time / (double(t.bytes) * byte_seconds);
    t.cpu_share = t.cpu_on_wire = cpu / time;
    if (std::getenv("K1BENCH_VERBOSE") != nullptr) {
      std::fprintf(stderr,
                   "  receive %s: %ld bytes in, %ld out, %.4f s; first out after %.4f s, saved %.4f s after the last\n",
                   k.name, span.bytes_in, span.bytes_out, time, span.first_out - span.first_in, done - span.last_out);
    }
    p.settle(0.5);
    return t;
  }

  // Sends the file `list_downs` places down the sorted Send list as `k`.
  // Transfer time runs from the first byte on the link to the K1's last
  // answer; the wire time adds the All Data send's two pauses.
  transfer send(const bank_kind& k, int list_downs, const std::function<void()>& in_the_list = nullptr) {
    p.send("s");
    p.settle(0.2);
    p.send(key_enter);
    p.settle(0.5);
    if (in_the_list) in_the_list();
    for (int i = 0; i < list_downs; ++i) {
      p.send(key_down);
      p.settle(0.1);
    }
    p.send(key_enter);
    p.settle(0.5);
    // The All Data menu opens on View; the target is the next item.
    if (k.all_data) {
      p.send(key_right);
      p.settle(0.2);
    }
    start_counting();
    k1.start_span();
    const double cpu_before = p.cpu_seconds();
    p.send(key_enter);
    const long answers = k.all_data ? 21 : 7;
    p.pump_until([&] { return k1.current().bytes_out >= answers && p.shows("Write Successful"); }, 30.0);
    const double cpu = p.cpu_seconds() - cpu_before;
    transfer t;
    t.syscalls = stop_counting();
    const auto span = k1.current();
    if (span.bytes_out < answers) throw std::runtime_error(std::string("the ") + k.name + " bank was not written");
    const double time = span.last_out - span.first_in;
    const double pauses = k.all_data ? all_data_pauses : 0.0;
    t.bytes = span.bytes_in + span.bytes_out;
    t.ratio = time / (double(t.bytes) * byte_seconds + pauses);
    t.cpu_share = cpu / time;
    t.cpu_on_wire = cpu / (time - pauses);
    if (std::getenv("K1BENCH_VERBOSE") != nullptr) {
      std::fprintf(stderr, "  send %s: %ld bytes in, %ld out, %.4f s\n", k.name, span.bytes_in, span.bytes_out, time);
    }
    p.pump_until([&] { return !p.shows("Write Successful"); }, 10.0);
    p.settle(0.5);
    return t;
  }
};

// Runs of each quiet transfer; each of its figures is the median. The CPU
// share of one transfer moves with the load of a shared host.
constexpr int quiet_runs = 3;

transfer median_of(const std::vector<transfer>& runs) {
  const auto median = [&](double transfer::*figure) {
    std::vector<double> values;
    for (const transfer& t : runs) values.push_back(t.*figure);
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  transfer t = runs.back();
  t.ratio = median(&transfer::ratio);
  t.cpu_share = median(&transfer::cpu_share);
  t.cpu_on_wire = median(&transfer::cpu_on_wire);
  return t;
}

void add_transfer_figures(report& r, const std::string& what, const bank_kind& k, const transfer& t, bool loaded,
                          bool sending) {
  const std::string name = what + " " + k.name;
  const std::string load = loaded ? ", every core busy" : "";
  const std::string time = sending ? "transfer / (wire + pauses)" : "transfer / wire time";
  r.add(name + ": " + time + load, t.ratio, "ratio", "<=", loaded ? 1.02 : 1.01);
  if (loaded) return;
  r.add("CPU during " + name, 100.0 * t.cpu_share, "%", "<", 2.0);
  if (k.all_data && sending)
    r.add("CPU during " + name + ", its pauses left out", 100.0 * t.cpu_on_wire, "%", "<", 2.0);
}

void bench_session(const std::string& program, report& r) {
  scratch_dir ws;
  k1_server k1;
  pty_program p({program, "--midi", k1.device()}, ws.dir.string());
  if (!p.pump_until([&] { return main_menu_drawn(p); }, 20.0)) throw std::runtime_error("no main menu");
  p.settle();
  rig run{p, k1, ws.dir};

  double wake_ups = 0;
  r.add("idle CPU, main menu", 100.0 * idle_cpu_share(p, 10.0, &wake_ups), "%", "<", 1.0);
  r.add("idle wake-ups a second, main menu", wake_ups, "/s", "<=", 10.0);
  r.add("key to screen, light bar moved (worst of 10)", 1000.0 * worst_key_latency(p, 10), "ms", "<", 20);

  // Quiet: every kind both ways. The list is sorted: r2442 (Multi), r2826
  // (Single), r8092 (All Data).
  const bank_kind* kinds[] = {&single_kind, &multi_kind, &all_data_kind};
  for (const bank_kind* k : kinds) {
    const std::string stem = "r" + std::to_string(k->file_bytes);
    std::vector<transfer> runs;
    for (int n = 0; n < quiet_runs; ++n) {
      // Each run saves a new file; the last one stays for the sends.
      if (n > 0) fs::remove(ws.dir / (stem + ".K1"));
      runs.push_back(run.receive(*k, stem));
    }
    add_transfer_figures(r, "receive", *k, median_of(runs), false, false);
  }
  const auto in_the_first_list = [&] {
    r.add("idle CPU, Send list", 100.0 * idle_cpu_share(p, 10.0), "%", "<", 1.0);
    const size_t before_move = p.output_bytes();
    p.send(key_down);
    p.settle(0.3);
    r.add("terminal bytes, light bar moved one item", double(p.output_bytes() - before_move), "bytes", "<", 200);
    p.send("\x1b[A");  // back up
    p.settle(0.3);
  };
  const int list_place[] = {1, 0, 2};  // Single, Multi, All Data in the sorted list
  for (size_t i = 0; i < 3; ++i) {
    std::vector<transfer> runs;
    for (int n = 0; n < quiet_runs; ++n) {
      const bool first = i == 0 && n == 0;
      runs.push_back(run.send(*kinds[i], list_place[i], first ? std::function<void()>(in_the_first_list) : nullptr));
    }
    add_transfer_figures(r, "send", *kinds[i], median_of(runs), false, true);
  }

  // System calls of a transfer, counted in runs of their own: tracing
  // slows every call, so these runs time nothing.
  syscall_count counter;
  run.counter = &counter;
  const transfer counted_receive = run.receive(all_data_kind, "s8092");
  run.counter = &counter;
  // The list now holds r2442, r2826, r8092, s8092.
  const transfer counted_send = run.send(all_data_kind, 3);
  run.counter = nullptr;
  const auto per_byte = [](const transfer& t) {
    return t.syscalls < 0 ? -1.0 : double(t.syscalls) / double(std::max(1L, t.bytes));
  };
  r.add("system calls per link byte, receive All Data", per_byte(counted_receive), "calls", "<", 1.5);
  r.add("system calls per link byte, send All Data", per_byte(counted_send), "calls", "<", 1.5);

  {
    // Every core busy. The list now starts l2442, l2826, l8092.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    cpu_load load(cores);
    for (const bank_kind* k : kinds) {
      add_transfer_figures(r, "receive", *k, run.receive(*k, "l" + std::to_string(k->file_bytes)), true, false);
    }
    for (size_t i = 0; i < 3; ++i)
      add_transfer_figures(r, "send", *kinds[i], run.send(*kinds[i], list_place[i]), true, true);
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

  // The user drags the terminal larger: everything is drawn again.
  p.settle(0.3);
  const size_t before_resize = p.output_bytes();
  p.resize(100, 30);
  p.pump(0.1);
  p.settle(0.3);
  r.add("terminal bytes, full redraw after a resize", double(p.output_bytes() - before_resize), "bytes", "<", 8 * 1024);

  r.add("peak resident memory, a few files", double(p.peak_rss_kb()) / 1024.0, "MB", "<", 10.0);
  // Peak memory and time with 100,000 directory entries belong here, once
  // the Send list and the listing keep only what they show.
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
  report r(58);
  try {
    scratch_dir ws;
    const start_up none = measure_start_up(program, {}, ws.dir);
    r.add("start-up to the first complete frame, no interface", 1000.0 * none.first_frame, "ms", "<", 60);
    r.add("start-up to the main menu, no interface (8 grow frames of 8 ms)", 1000.0 * none.main_menu, "ms", "<", 100);
    r.add("terminal bytes, full first frame", double(none.main_menu_bytes), "bytes", "<", 12 * 1024);
    const start_up emulated = measure_start_up(program, {"--emulate"}, ws.dir);
    r.add("start-up to the first complete frame, emulated K1", 1000.0 * emulated.first_frame, "ms", "<", 60);
    r.add("start-up to the main menu, emulated K1 (4 grow frames of 8 ms)", 1000.0 * emulated.main_menu, "ms", "<",
          100);
    bench_session(program, r);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "k1bench: %s\n", e.what());
    r.write_json(json);
    return 1;
  }
  r.write_json(json);
  return r.all_met() ? 0 : 1;
}
