#pragma once
// A step a command must finish before it may end (the K1's slot given its
// own patch back): while a deferred_ending lasts, the first ending signal
// is only noted, for the command to see with pending_signal() and end
// with signal_exit_status once the step is done. A second ending signal
// ends the command at once, as without one, after writing the last words
// set for it to standard error.
#include <string_view>

namespace k1 {

class deferred_ending {
 public:
  deferred_ending();
  ~deferred_ending();
  deferred_ending(const deferred_ending&) = delete;
  deferred_ending& operator=(const deferred_ending&) = delete;

  // The ending signal noted while this lasts, or 0.
  int pending_signal() const;
  // What a second signal leaves on standard error: one line, cut at 255
  // bytes; empty for nothing.
  void set_last_words(std::string_view line);
};

constexpr int signal_exit_status(int sig) { return 128 + sig; }

// For the ending signal's handler: true when `sig` was only noted and the
// handler returns; false when it is to end the command now (the last
// words, if any, written).
bool note_deferred_ending(int sig);

}  // namespace k1
