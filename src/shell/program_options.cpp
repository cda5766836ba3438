#include "shell/program_options.h"

#include <string_view>

#include "platform/environment/environment_variables.h"

namespace k1 {
namespace {

// substr stops at the end of a shorter text, so "-" against "--midi=" compares unequal instead of
// reading past the end.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Every choice after the first sets the error, even the same option twice, because `midi` is then
// no longer automatic. The later choice still replaces the earlier one.
void choose_midi(program_options& o, midi_choice choice) {
  if (o.midi != midi_choice::automatic && o.error.empty()) o.error = "use only one of --midi and --emulate";
  o.midi = choice;
}

}  // namespace

// Only ever sets a flag to true, so one pair of flags can be passed for a whole argument list.
bool take_help_or_version(std::string_view argument, bool& help, bool& version) {
  if (argument == "-h" || argument == "--help") {
    help = true;
  } else if (argument == "-V" || argument == "--version") {
    version = true;
  } else {
    return false;
  }
  return true;
}

program_options parse_program_options(const std::vector<std::string>& arguments) {
  program_options o;
  bool only_words = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    // Tested before the options, so that "--help" after "--" is kept as a word.
    if (only_words) {
      o.words.push_back(a);
    } else if (take_help_or_version(a, o.help, o.version)) {
      // Answered before anything else runs.
    } else if (!starts_with(a, "-") || a == "-") {
      // A lone "-" counts as a word, so this test has to come before the unknown-option branch.
      o.words.push_back(a);
    } else if (a == "--") {
      only_words = true;
    } else if (a == "--midi") {
      // The port is the next argument whatever it looks like: "--midi --emulate" asks for a port
      // named "--emulate".
      if (i + 1 == arguments.size()) {
        if (o.error.empty()) o.error = "--midi needs a port name (see --list-ports)";
      } else {
        choose_midi(o, midi_choice::port);
        o.port = arguments[++i];
      }
    } else if (starts_with(a, "--midi=")) {
      choose_midi(o, midi_choice::port);
      // 7 is the length of "--midi=", so "--midi=hw:1,0,0" leaves "hw:1,0,0".
      o.port = a.substr(7);
    } else if (a == "--emulate") {
      choose_midi(o, midi_choice::emulate);
      // Drops what an earlier "--emulate=..." left behind.
      o.emulate_options.clear();
    } else if (starts_with(a, "--emulate=")) {
      choose_midi(o, midi_choice::emulate);
      // 10 is the length of "--emulate=".
      o.emulate_options = a.substr(10);
    } else if (a == "--list-ports") {
      o.list_ports = true;
    } else if (a == "--list-ports=all") {
      o.list_ports = true;
      o.list_serial_lines = true;
    } else if (o.error.empty()) {
      // A single dash too: a name that begins with one goes after "--".
      o.error = "unknown option " + a + " (see --help)";
    }
  }
  // Catches the empty names the loop lets through: "--midi=" and "--midi" followed by an empty
  // argument.
  if (o.midi == midi_choice::port && o.port.empty() && o.error.empty()) {
    o.error = "--midi needs a port name (see --list-ports)";
  }
  return o;
}

namespace {

// --help in sections, each a heading and lines of at most 80 columns;
// the commands' section goes between the options and the environment.
constexpr const char* usage_synopsis =
    "Usage: k1tonquill [--midi PORT | --emulate[=OPTIONS]] [S FILE...]\n"
    "       k1tonquill --list-ports[=all] | -h | --help | -V | --version\n"
    "\n"
    "A patch librarian for the Kawai K1, K1m and K1r.\n";

constexpr const char* usage_options =
    "\n"
    "Options:\n"
    "  --midi PORT          a real MIDI interface: an ALSA raw MIDI name (hw:1,0,0,\n"
    "                       or virtual) or a byte device (/dev/snd/midiC1D0, a\n"
    "                       serial line, a pty)\n"
    "  --emulate[=OPTIONS]  the built-in emulated K1; OPTIONS, comma-separated:\n"
    "                       nocard, protect, silent, stall=N, sensing, irq=N, fast,\n"
    "                       wrongbank, badrecord=N, echo, late=MS, burst=N,\n"
    "                       panel=K1SLOT\n"
    "  --list-ports[=all]   print the MIDI ports as amidi -l does, then the raw\n"
    "                       MIDI device nodes; with =all also the serial lines\n"
    "  -h, --help           print this text\n"
    "  -V, --version        print the version\n"
    "  S FILE...            send up to eight bank files at start-up, then offer\n"
    "                       the exit dialog\n";

constexpr size_t help_width = 80;
constexpr size_t help_text_column = 23;

// "  NAME   what it means", the meaning wrapped at the help's width and
// begun on a line of its own when the names fill the column.
std::string environment_entry(const environment_variable& v) {
  std::string entry = std::string("  ") + v.shown;
  size_t column = entry.size();
  if (column + 1 > help_text_column) {
    entry += "\n";
    column = 0;
  }
  entry.append(help_text_column - column, ' ');
  column = help_text_column;
  std::string_view words = v.meaning;
  bool first = true;
  while (!words.empty()) {
    const size_t blank = words.find(' ');
    const std::string_view word = words.substr(0, blank);
    words = blank == std::string_view::npos ? std::string_view() : words.substr(blank + 1);
    if (!first && column + 1 + word.size() > help_width) {
      entry += "\n" + std::string(help_text_column, ' ');
      column = help_text_column;
      first = true;
    }
    if (!first) {
      entry += ' ';
      ++column;
    }
    entry += word;
    column += word.size();
    first = false;
  }
  return entry + "\n";
}

std::string usage_environment() {
  std::string text = "\nEnvironment:\n";
  for (const environment_variable* v : environment_variables) text += environment_entry(*v);
  return text;
}

constexpr const char* usage_notes =
    "\n"
    "Without --midi or --emulate the port named by K1TONQUILL_MIDI is used, else\n"
    "the first hardware MIDI port, else the program runs without an interface.\n"
    "Words after -- are never taken as options.\n"
    "\n"
    "Exit status: 0 after the exit dialog, 1 when the program cannot run (no\n"
    "terminal), 2 for a usage error or a port that cannot be opened, 128 + N\n"
    "after signal N (130 after Ctrl-C).\n";

}  // namespace

std::string usage_text(const std::string& commands) {
  return std::string(usage_synopsis) + usage_options + commands + usage_environment() + usage_notes;
}

std::string version_text() { return "k1tonquill 2.0\n"; }

}  // namespace k1
