#include "platform/pc/deferred_ending.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <stdexcept>

namespace k1 {
namespace {

// Process-wide by necessity: the signal handler has no other way to them.
volatile std::sig_atomic_t deferring = 0;
volatile std::sig_atomic_t noted = 0;
std::array<char, 256> words{};
// Zero while `words` changes, so the handler never writes half a line.
volatile std::sig_atomic_t words_length = 0;

}  // namespace

deferred_ending::deferred_ending() {
  if (deferring != 0) throw std::logic_error("an ending deferred twice");
  noted = 0;
  words_length = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  deferring = 1;
}

deferred_ending::~deferred_ending() {
  deferring = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  words_length = 0;
  noted = 0;
}

int deferred_ending::pending_signal() const { return int(noted); }

void deferred_ending::set_last_words(std::string_view line) {
  words_length = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const size_t length = std::min(line.size(), words.size() - 1);
  std::copy_n(line.begin(), length, words.begin());
  words[length] = '\n';
  std::atomic_signal_fence(std::memory_order_seq_cst);
  words_length = line.empty() ? 0 : std::sig_atomic_t(length + 1);
}

bool note_deferred_ending(int sig) {
  if (deferring == 0) return false;
  if (noted == 0) {
    noted = sig;
    return true;
  }
  const std::sig_atomic_t length = words_length;
  // Nothing is left to do about a failed write while the command ends.
  if (length > 0 && ::write(STDERR_FILENO, words.data(), size_t(length)) < 0) return false;
  return false;
}

}  // namespace k1
