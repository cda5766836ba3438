// k1tonquill: the program's own options, the PC it runs on, then the run.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/subcommands.h"
#include "library/library_command.h"
#include "platform/bus/io_bus.h"
#include "platform/bus/mpu401_card.h"
#include "platform/clock/clock.h"
#include "platform/files/file_system.h"
#include "platform/files/unfinished_saves.h"
#include "platform/links/emulated_k1.h"
#include "platform/links/midi_port_error.h"
#include "platform/links/midi_ports.h"
#include "platform/links/port_listing.h"
#include "platform/links/tty_restore_hooks.h"
#include "platform/machine/machine.h"
#include "platform/terminal/terminal_host.h"
#include "platform/terminal/terminal_restore.h"
#include "program.h"
#include "screens/send_named_bank.h"
#include "shell/program_options.h"
#include "shell/startup.h"

namespace {

constexpr int status_bad_usage = 2;
constexpr int status_failed = 1;
constexpr int default_irq = 2;

// What sits on the card's MIDI side, chosen before the screen starts.
struct midi_side {
  std::unique_ptr<k1::midi_link> link;  // null: no card at all
  int irq = default_irq;
  bool paced = true;
};

void print_error(const std::string& text) { std::fprintf(stderr, "k1tonquill: %s\n", text.c_str()); }

// `named_as` is how the user named the port ("--midi PATH",
// "K1TONQUILL_MIDI=PATH"); empty for a port found by looking.
std::unique_ptr<k1::midi_link> open_port_or_report(const std::string& name, const std::string& named_as) {
  try {
    return k1::open_midi_port(name);
  } catch (const k1::midi_port_error& e) {
    print_error(named_as.empty() ? std::string(e.what()) : named_as + ": " + e.reason());
  } catch (const std::exception& e) {
    // The message names the port already.
    print_error(e.what());
  }
  return nullptr;
}

// The link for the options, or nothing when it cannot be had (the error
// is reported). Without a choice: K1TONQUILL_MIDI, else the first
// hardware port, else no interface at all.
std::optional<midi_side> choose_midi_side(const k1::program_options& o, const k1::clock& time) {
  midi_side side;
  std::string port;
  std::string named_as;
  switch (o.midi) {
    case k1::midi_choice::emulate: {
      const std::optional<k1::k1_options> options = k1::parse_k1_options(o.emulate_options);
      if (!options) {
        print_error("bad emulation options \"" + o.emulate_options + "\" (see --help)");
        return std::nullopt;
      }
      side.irq = options->irq;
      side.paced = !options->fast;
      side.link = std::make_unique<k1::emulated_k1>(time, *options);
      return side;
    }
    case k1::midi_choice::port:
      port = o.port;
      named_as = "--midi " + port;
      break;
    case k1::midi_choice::automatic:
      if (const std::optional<std::string> named = k1::midi_port_from_environment()) {
        port = *named;
        named_as = "K1TONQUILL_MIDI=" + port;
      } else {
        port = k1::default_midi_port();
      }
      break;
  }
  if (port.empty()) return side;
  side.link = open_port_or_report(port, named_as);
  if (!side.link) return std::nullopt;
  return side;
}

int list_ports(bool with_serial_lines) {
  const std::string listing = k1::format_port_listing(k1::survey_ports(with_serial_lines));
  if (listing.empty()) {
    std::fprintf(stderr, "k1tonquill: no MIDI ports found\n");
    return 0;
  }
  std::fputs(listing.c_str(), stdout);
  return 0;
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
  std::optional<midi_side> side = choose_midi_side(o, time);
  if (!side) return status_bad_usage;

  k1::io_bus bus(time);
  std::unique_ptr<k1::mpu401_card> card;
  if (side->link) card = std::make_unique<k1::mpu401_card>(bus, side->link.get(), side->irq, 0x330, side->paced);
  k1::file_system files(std::filesystem::current_path());
  k1::terminal_host host(time);
  k1::machine m(host, time, bus, files);
  k1::program p(m);
  return body(p);
}

int run(const k1::program_options& o) {
  return with_program(o, [&](k1::program& p) { return run_librarian(p, o.words); });
}

// The library's browser on the same PC, started up to the probe: the
// interface is looked for when a bank first goes out.
int run_library_screen(const std::vector<std::string>& link_options,
                       const std::function<int(k1::program&)>& screen) {
  const k1::program_options o = k1::parse_program_options(link_options);
  if (!o.error.empty()) {
    print_error(o.error);
    return status_bad_usage;
  }
  return with_program(o, [&](k1::program& p) {
    try {
      k1::initialise_program(p);
      return screen(p);
    } catch (const k1::program_exit& e) {
      return e.status;
    }
  });
}

int run_library(const std::vector<std::string>& arguments) {
  k1::set_tty_restore_hooks({k1::register_tty_restore, k1::unregister_tty_restore});
  k1::set_crash_cleanup(&k1::remove_unfinished_saves);
  try {
    return k1::run_library_command(std::vector<std::string>(arguments.begin() + 1, arguments.end()), stdout, stderr,
                                   {run_library_screen, k1::send_named_bank_file});
  } catch (const k1::terminal_signal& s) {
    return 128 + s.signal;
  } catch (const std::exception& e) {
    print_error(e.what());
    return status_failed;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (!arguments.empty() && arguments.front() == "library") return run_library(arguments);
  // A subcommand is the first argument exactly as typed; it never reaches
  // the full screen's options or the command-line text.
  if (const std::optional<int> status = k1::run_command_line_tool(arguments)) return *status;
  const k1::program_options o = k1::parse_program_options(arguments);
  if (!o.error.empty()) {
    print_error(o.error);
    return status_bad_usage;
  }
  if (o.help) {
    std::fputs(k1::usage_text(k1::subcommands_help()).c_str(), stdout);
    return 0;
  }
  if (o.version) {
    std::fputs(k1::version_text().c_str(), stdout);
    return 0;
  }
  if (o.list_ports) return list_ports(o.list_serial_lines);
  // A crash runs no destructor: the MIDI line's mode and a half-written
  // save are put right by the terminal layer's crash handlers instead.
  k1::set_tty_restore_hooks({k1::register_tty_restore, k1::unregister_tty_restore});
  k1::set_crash_cleanup(&k1::remove_unfinished_saves);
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
