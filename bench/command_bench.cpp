// The command-line tool against the bench's K1 on a pty, one process a
// command as a script runs them: one patch fetched and put against the
// wire time (every byte both ways at 320 us, from the program's first byte
// on the link to the K1's last), the journal's fetch before a put beside
// it, an audition from the write's answer to its first note, and receive
// (to the saved file) and send of a bank; quiet and with every core busy.
// Prints one line per figure with its limit and writes the same figures as
// JSON.
#include <fcntl.h>
#include <poll.h>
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
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_report.h"
#include "cpu_load.h"
#include "k1_server.h"

extern char** environ;

namespace k1::bench {
namespace {

using k1::bench::cpu_load;

namespace fs = std::filesystem;

constexpr double byte_seconds = 10.0 / 31250.0;
// Runs of each measurement; the median is the figure.
constexpr int runs = 5;
constexpr double run_limit_seconds = 30.0;

std::string read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The program run with `words` in `dir`, standard output and error caught
// there.
class command_process {
 public:
  command_process(const std::string& program, const std::vector<std::string>& words, const fs::path& dir) : dir_(dir) {
    std::vector<std::string> args = {program};
    args.insert(args.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (dir / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (pid_ <= 0) throw std::runtime_error("cannot start " + program);
  }
  ~command_process() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  command_process(const command_process&) = delete;
  command_process& operator=(const command_process&) = delete;

  // Its exit status; a failure names the command and what it said.
  void expect_success(const std::string& what) {
    int raw = 0;
    waitpid(pid_, &raw, 0);
    pid_ = -1;
    if (!WIFEXITED(raw) || WEXITSTATUS(raw) != 0) {
      throw std::runtime_error(what + " failed: " + read_whole(dir_ / "err.txt"));
    }
  }

 private:
  fs::path dir_;
  pid_t pid_ = -1;
};

// When `file` turns up in `dir` (a save is moved into place whole), on the
// K1's clock; 0 when it never does.
class arrival_watch {
 public:
  explicit arrival_watch(const fs::path& dir) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) inotify_add_watch(fd_, dir.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
  }
  ~arrival_watch() {
    if (fd_ >= 0) close(fd_);
  }
  arrival_watch(const arrival_watch&) = delete;
  arrival_watch& operator=(const arrival_watch&) = delete;

  double wait_for(const fs::path& file, const k1_server& k1) const {
    const double give_up = k1.now() + run_limit_seconds;
    while (k1.now() < give_up) {
      if (fs::exists(file)) return k1.now();
      pollfd p{fd_, POLLIN, 0};
      poll(&p, 1, 1);
      alignas(inotify_event) char events[4096];
      while (fd_ >= 0 && read(fd_, events, sizeof events) > 0) {
      }
    }
    return 0;
  }

 private:
  int fd_;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A measured exchange: its time on the link and every byte both ways.
struct exchange_time {
  double seconds = 0;
  long bytes = 0;
  double ratio() const { return seconds / (double(bytes) * byte_seconds); }
};

struct bench_rig {
  std::string program;
  k1_server& k1;
  fs::path dir;
  bool send_takes_no_backup = false;
  int serial = 0;

  std::vector<std::string> on_k1(std::vector<std::string> words) const {
    words.insert(words.end(), {"--midi", k1.device()});
    return words;
  }
  fs::path fresh(const std::string& stem, const std::string& extension) {
    return dir / (stem + std::to_string(++serial) + extension);
  }

  // From the first byte on the link to the saved file.
  exchange_time until_saved(const std::vector<std::string>& words, const fs::path& file, const std::string& what) {
    arrival_watch watch(dir);
    k1.start_span();
    command_process run(program, on_k1(words), dir);
    const double saved = watch.wait_for(file, k1);
    run.expect_success(what);
    if (saved == 0) throw std::runtime_error(what + " saved nothing");
    const k1_server::span s = k1.current();
    if (std::getenv("K1BENCH_VERBOSE") != nullptr) {
      std::fprintf(stderr,
                   "  %s: %ld bytes in, %ld out; last in %.4f s, first out %.4f s, last out %.4f s, saved %.4f s\n",
                   what.c_str(), s.bytes_in, s.bytes_out, s.last_in - s.first_in, s.first_out - s.first_in,
                   s.last_out - s.first_in, saved - s.first_in);
    }
    return {saved - s.first_in, s.bytes_in + s.bytes_out};
  }
  // From the first byte on the link to the K1's last answer.
  exchange_time until_answered(const std::vector<std::string>& words, const std::string& what) {
    k1.start_span();
    command_process run(program, on_k1(words), dir);
    run.expect_success(what);
    const k1_server::span s = k1.current();
    if (std::getenv("K1BENCH_VERBOSE") != nullptr) {
      std::fprintf(
          stderr,
          "  %s: %ld bytes in, %ld out, %.4f s from the first in to the last out (first out %.4f, last in %.4f)\n",
          what.c_str(), s.bytes_in, s.bytes_out, s.last_out - s.first_in, s.first_out - s.first_in,
          s.last_in - s.first_in);
    }
    return {s.last_out - s.first_in, s.bytes_in + s.bytes_out};
  }

  // On the link, from the request's first byte to the dump's last; the
  // save after it is `saved_after` seconds.
  exchange_time fetch(double& saved_after) {
    const fs::path out = fresh("fetched", ".syx");
    const exchange_time saved = until_saved({"fetch", "I:A-1", out.string()}, out, "fetch");
    const k1_server::span s = k1.current();
    saved_after = saved.seconds - (s.last_out - s.first_in);
    return {s.last_out - s.first_in, saved.bytes};
  }
  exchange_time put(const fs::path& patch, bool journaled) {
    std::vector<std::string> words = {"put", patch.string(), "--to", "I:A-2"};
    if (journaled) {
      words.push_back("--library=" + (dir / "journal.sqlite").string());
    } else {
      words.push_back("--no-backup");
    }
    return until_answered(words, "put");
  }
  // From the write's answer to the first note on, in seconds.
  double audition(const fs::path& patch) {
    k1.start_span();
    command_process run(program, on_k1({"audition", patch.string(), "--at", "I:A-3", "--hold", "100", "--no-backup"}),
                        dir);
    run.expect_success("audition");
    const k1_server::span s = k1.current();
    if (s.first_note_in == 0) throw std::runtime_error("the audition played no note");
    return s.first_note_in - s.out_before_note;
  }
  exchange_time receive() {
    const fs::path out = fresh("received", ".k1");
    return until_saved({"receive", "single-I", out.string(), "--quiet"}, out, "receive");
  }
  exchange_time send(const fs::path& bank) {
    std::vector<std::string> words = {"send", bank.string(), "--to", "single-i", "--quiet"};
    if (send_takes_no_backup) words.push_back("--no-backup");
    return until_answered(words, "send");
  }
};

template <typename F>
std::vector<exchange_time> measured(F f) {
  std::vector<exchange_time> all;
  for (int i = 0; i < runs; ++i) all.push_back(f());
  return all;
}
double median_ratio(const std::vector<exchange_time>& all) {
  std::vector<double> ratios;
  for (const exchange_time& t : all) ratios.push_back(t.ratio());
  return median(ratios);
}
double median_seconds(const std::vector<exchange_time>& all) {
  std::vector<double> seconds;
  for (const exchange_time& t : all) seconds.push_back(t.seconds);
  return median(seconds);
}

bool help_mentions(const std::string& program, const std::string& command, const std::string& text,
                   const fs::path& dir) {
  command_process help(program, {command, "--help"}, dir);
  help.expect_success(command + " --help");
  return read_whole(dir / "out.txt").find(text) != std::string::npos;
}

// The figures of one load: quiet, or every core busy.
void bench_commands(bench_rig& rig, const fs::path& patch, const fs::path& bank, bool loaded, report& r) {
  const std::string load = loaded ? ", every core busy" : ", quiet";
  std::vector<double> saves;
  const std::vector<exchange_time> fetches = measured([&] {
    double saved_after = 0;
    const exchange_time t = rig.fetch(saved_after);
    saves.push_back(saved_after);
    return t;
  });
  r.add("fetch one patch: transfer / wire time" + load, median_ratio(fetches), "ratio", "<=", 1.05);
  r.info("  fetch: the .syx saved after the dump's last byte" + load, 1000.0 * median(saves), "ms");
  const std::vector<exchange_time> puts = measured([&] { return rig.put(patch, false); });
  r.add("put --no-backup: transfer / wire time" + load, median_ratio(puts), "ratio", "<=", 1.05);
  const std::vector<exchange_time> journaled = measured([&] { return rig.put(patch, true); });
  r.info("  put journaled: the journal's fetch first adds" + load,
         1000.0 * (median_seconds(journaled) - median_seconds(puts)), "ms");
  std::vector<double> notes;
  for (int i = 0; i < runs; ++i) notes.push_back(rig.audition(patch));
  r.add("audition: write answer to first note" + load, 1000.0 * median(notes), "ms", "<=", 150);
  const std::vector<exchange_time> receives = measured([&] { return rig.receive(); });
  const std::vector<exchange_time> sends = measured([&] { return rig.send(bank); });
  const std::string send_name = rig.send_takes_no_backup ? "send --no-backup" : "send";
  if (loaded) {
    r.add("command-line receive Single: transfer / wire time" + load, median_ratio(receives), "ratio", "<=", 1.02);
    r.add("command-line " + send_name + " Single: transfer / wire time" + load, median_ratio(sends), "ratio",
          "<=", 1.02);
  } else {
    r.info("command-line receive Single: transfer / wire time" + load, median_ratio(receives), "ratio");
    r.info("command-line " + send_name + " Single: transfer / wire time" + load, median_ratio(sends), "ratio");
  }
}

}  // namespace
}  // namespace k1::bench

int main(int argc, char** argv) {
  using namespace k1::bench;
  if (argc < 2) {
    std::fprintf(stderr, "usage: command_bench PROGRAM [RESULTS.json]\n");
    return 2;
  }
  const std::string program = fs::absolute(argv[1]).string();
  const fs::path json = argc > 2 ? fs::path(argv[2]) : fs::path("command-bench-results.json");
  report r(66);
  try {
    workspace ws("k1cmdbench");
    k1_server k1;
    bench_rig rig{program, k1, ws.dir};
    // Until send journals, it has no --no-backup to give it.
    rig.send_takes_no_backup = help_mentions(program, "send", "--no-backup", ws.dir);
    const fs::path patch = ws.dir / "patch.syx";
    rig.until_saved({"fetch", "i:C-4", patch.string()}, patch, "fetch");
    const fs::path bank = ws.dir / "bank.k1";
    rig.until_saved({"receive", "single-i", bank.string(), "--quiet"}, bank, "receive");
    bench_commands(rig, patch, bank, false, r);
    const cpu_load load(std::max(1u, std::thread::hardware_concurrency()));
    bench_commands(rig, patch, bank, true, r);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "command_bench: %s\n", e.what());
    r.write_json(json);
    return 1;
  }
  r.write_json(json);
  return r.all_met() ? 0 : 1;
}
