// k1tonquill: the program's own options, the PC it runs on, then the run.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "browser/library_browser.h"
#include "cli/subcommands.h"
#include "library/catalogue.h"
#include "platform/clock/clock.h"
#include "platform/files/file_system.h"
#include "platform/files/unfinished_saves.h"
#include "platform/links/port_listing.h"
#include "platform/links/tty_restore_hooks.h"
#include "platform/machine/machine.h"
#include "platform/pc/link_choice.h"
#include "platform/pc/pc_parts.h"
#include "platform/pc/standard_descriptors.h"
#include "platform/terminal/terminal_host.h"
#include "platform/terminal/terminal_restore.h"
#include "program/program.h"
#include "screens/send_named_bank.h"
#include "shell/program_options.h"
#include "shell/startup.h"

namespace {

constexpr int status_bad_usage = 2;
constexpr int status_failed = 1;

void print_error(const std::string& text) { std::fprintf(stderr, "k1tonquill: %s\n", text.c_str()); }

int list_ports(bool with_serial_lines) {
  const std::string listing = k1::format_port_listing(k1::survey_ports(with_serial_lines));
  if (listing.empty()) {
    std::fprintf(stderr, "k1tonquill: no MIDI ports found\n");
    return 0;
  }
  return k1::print_program_text(listing);
}

// One argument holds the whole command-line text, split at blanks and
// TABs as typed; several are one word each, so a quoted name stays whole.
int run_librarian(k1::program& p, const std::vector<std::string>& words) {
  if (words.size() == 1) {
    p.st.command_line_text = words.front();
    return k1::run_program(p);
  }
  return k1::run_program(p, words);
}

// The PC the program runs on, built for the options: the link, the card,
// the files of the current directory and the terminal.
int with_program(const k1::program_options& o, const std::function<int(k1::program&)>& body) {
  k1::monotonic_clock time;
  k1::chosen_side chosen = k1::choose_midi_side(o.link(), time);
  if (!chosen.side) {
    print_error(chosen.problem);
    return status_bad_usage;
  }
  k1::pc_parts parts(time, std::move(*chosen.side));
  k1::file_system files(std::filesystem::current_path());
  k1::terminal_host host(time);
  k1::machine m(host, time, parts.bus(), files);
  k1::program p(m);
  return body(p);
}

int run(const k1::program_options& o) {
  return with_program(o, [&](k1::program& p) { return run_librarian(p, o.words); });
}

// A crash runs no destructor: the MIDI line's mode and a half-written
// save are put right by the terminal layer's crash handlers instead.
void hand_crashes_to_the_terminal_layer() {
  k1::set_tty_restore_hooks({k1::register_tty_restore, k1::unregister_tty_restore});
  k1::set_crash_cleanup(&k1::remove_unfinished_saves);
}

// The library's browser on the same PC, started up to the probe: the
// interface is looked for when a bank first goes out.
int run_library_screen(const std::vector<std::string>& link_options, const std::function<int(k1::program&)>& screen) {
  const k1::program_options o = k1::parse_program_options(link_options);
  if (!o.error.empty()) {
    print_error(o.error);
    return status_bad_usage;
  }
  hand_crashes_to_the_terminal_layer();
  return with_program(o, [&](k1::program& p) {
    try {
      k1::initialise_program(p);
      return screen(p);
    } catch (const k1::program_exit& e) {
      return e.status;
    }
  });
}

// The door the library's commands open the browser through: on the full
// screen's PC, sending what it builds with the Send flow and playing
// where the options say.
int open_library_browser(const k1::browser_start& start, k1::catalogue& cat) {
  const k1::audition_place audition{.at = start.audition_at, .channel = start.audition_channel};
  return run_library_screen(start.link_options, [&](k1::program& p) {
    return k1::run_library_browser(p, cat, k1::send_named_bank_file, audition);
  });
}

// A subcommand, or nothing when the first argument names none. The
// library's browser is the one that takes over the terminal.
std::optional<int> run_subcommand(const std::vector<std::string>& arguments) {
  try {
    return k1::run_command_line_tool(arguments, open_library_browser,
                                     {k1::usage_text(k1::subcommands_help()), k1::version_text()});
  } catch (const k1::terminal_signal& s) {
    return 128 + s.signal;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is opened: a port must never take a closed 0, 1 or 2.
  if (!k1::open_closed_standard_descriptors()) return status_failed;
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  // A subcommand is the first argument exactly as typed; it never reaches
  // the full screen's options or the command-line text.
  if (const std::optional<int> status = run_subcommand(arguments)) return *status;
  const k1::program_options o = k1::parse_program_options(arguments);
  if (!o.error.empty()) {
    print_error(o.error);
    return status_bad_usage;
  }
  if (o.help) return k1::print_program_text(k1::usage_text(k1::subcommands_help()));
  if (o.version) return k1::print_program_text(k1::version_text());
  if (o.list_ports) return list_ports(o.list_serial_lines);
  hand_crashes_to_the_terminal_layer();
  try {
    // The terminal is restored by the destructors before anything below runs.
    return run(o);
  } catch (const k1::terminal_signal& s) {
    return 128 + s.signal;
  } catch (const std::exception& e) {
    print_error(e.what());
    return status_failed;
  }
}
