#include "shell/program_options.h"

#include <string_view>

namespace k1 {
namespace {

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

void choose_midi(program_options& o, midi_choice choice) {
  if (o.midi != midi_choice::automatic && o.error.empty()) o.error = "use only one of --midi and --emulate";
  o.midi = choice;
}

}  // namespace

program_options parse_program_options(const std::vector<std::string>& arguments) {
  program_options o;
  bool only_words = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (only_words || !starts_with(a, "--")) {
      o.words.push_back(a);
    } else if (a == "--") {
      only_words = true;
    } else if (a == "--midi") {
      if (i + 1 == arguments.size()) {
        if (o.error.empty()) o.error = "--midi needs a port name (see --list-ports)";
      } else {
        choose_midi(o, midi_choice::port);
        o.port = arguments[++i];
      }
    } else if (starts_with(a, "--midi=")) {
      choose_midi(o, midi_choice::port);
      o.port = a.substr(7);
    } else if (a == "--emulate") {
      choose_midi(o, midi_choice::emulate);
      o.emulate_options.clear();
    } else if (starts_with(a, "--emulate=")) {
      choose_midi(o, midi_choice::emulate);
      o.emulate_options = a.substr(10);
    } else if (a == "--list-ports") {
      o.list_ports = true;
    } else if (a == "--help") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (o.error.empty()) {
      o.error = "unknown option " + a + " (see --help)";
    }
  }
  if (o.midi == midi_choice::port && o.port.empty() && o.error.empty()) {
    o.error = "--midi needs a port name (see --list-ports)";
  }
  return o;
}

std::string usage_text() {
  return "Usage: k1tonquill [--midi PORT | --emulate[=OPTIONS]] [S FILE...]\n"
         "       k1tonquill --list-ports | --help | --version\n"
         "\n"
         "A patch librarian for the Kawai K1, K1m and K1r.\n"
         "\n"
         "  --midi PORT          a real MIDI interface: an ALSA raw MIDI name (hw:1,0,0,\n"
         "                       or virtual) or a byte device (/dev/snd/midiC1D0, a\n"
         "                       serial line, a pty)\n"
         "  --emulate[=OPTIONS]  the built-in emulated K1; OPTIONS, comma-separated:\n"
         "                       nocard, protect, silent, stall=N, sensing, irq=N, fast,\n"
         "                       burst=N\n"
         "  --list-ports         print the MIDI ports that can be seen, one a line\n"
         "  --help               print this text\n"
         "  --version            print the version\n"
         "  S FILE...            send up to eight bank files at start-up, then offer\n"
         "                       the exit dialog\n"
         "\n"
         "Without --midi or --emulate the port named by K1TONQUILL_MIDI is used, else\n"
         "the first hardware MIDI port, else the program runs without an interface.\n"
         "Words after -- are never taken as options.\n";
}

std::string version_text() { return "k1tonquill 2.0\n"; }

}  // namespace k1
