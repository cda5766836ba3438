#pragma once
// Time in seconds with fractions. The program measures its time-outs on a
// clock; tests give it a virtual one that moves only when told to.
#include <limits>

namespace k1 {

constexpr double never = std::numeric_limits<double>::infinity();

class clock {
 public:
  virtual ~clock() = default;
  virtual double now() const = 0;
};

// Seconds since the clock was made, from the system's monotonic source:
// no midnight wrap, no jumps when the wall clock is set.
class monotonic_clock final : public clock {
 public:
  monotonic_clock();
  double now() const override;

 private:
  double origin_;
};

class virtual_clock final : public clock {
 public:
  double now() const override { return now_; }
  void advance(double seconds) { now_ += seconds; }
  void advance_to(double t) {
    if (t > now_) now_ = t;
  }

 private:
  double now_ = 1000.0;
};

}  // namespace k1
