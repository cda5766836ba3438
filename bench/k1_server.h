#pragma once
// The emulated K1 on the far side of a pseudo-terminal, as a real synth on
// a MIDI cable would be: the program reaches it with --midi PATH. It runs
// in its own thread and notes when bytes cross the link: each byte from
// the program when it is read, each to it when it is written.
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "platform/clock/clock.h"
#include "platform/links/emulated_k1.h"

namespace k1::bench {

class k1_server {
 public:
  k1_server();
  ~k1_server();
  k1_server(const k1_server&) = delete;
  k1_server& operator=(const k1_server&) = delete;

  const std::string& device() const { return device_; }

  // Forgets what was counted so far; the next span starts at the next byte.
  void start_span();
  struct span {
    double first_in = 0;   // when the program's first byte started on the wire, seconds on the monotonic clock
    double first_out = 0;  // first byte written to the program
    double last_out = 0;   // last byte written to the program
    double last_in = 0;    // when the program's last byte was read
    long bytes_in = 0;
    long bytes_out = 0;
    // The first note on read outside System Exclusive, and the last byte
    // written to the program before it (the answer it followed); 0 for none.
    double first_note_in = 0;
    double out_before_note = 0;
  };
  span current() const;
  double now() const { return clock_.now(); }

 private:
  void serve();
  // Called with the lock held.
  void note_channel_bytes(const uint8_t* bytes, size_t n, double t);

  monotonic_clock clock_;
  emulated_k1 k1_;
  int master_ = -1;
  std::string device_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  span span_{};
  bool in_sysex_ = false;
  std::thread thread_;
};

}  // namespace k1::bench
