#pragma once
// The least few of many values, taken as they come: what a list with a
// fixed table keeps of a directory, in memory bounded by the table and in
// time linear in what is offered (log of the table per value).
#include <algorithm>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace k1 {

// Keeps the `capacity` least values under `less` of all those offered and
// counts the rest. A max-heap of the kept ones: its top, the greatest
// kept, gives way to a newcomer that sorts before it. Which of several
// values that sort alike stays is not defined: give `less` a total order
// where that matters.
template <typename T, typename Less = std::less<T>>
class bounded_selection {
 public:
  explicit bounded_selection(size_t capacity, Less less = Less()) : capacity_(capacity), less_(std::move(less)) {}

  void offer(T value) {
    ++offered_;
    if (kept_.size() < capacity_) {
      kept_.push_back(std::move(value));
      std::push_heap(kept_.begin(), kept_.end(), less_);
      return;
    }
    if (kept_.empty() || !less_(value, kept_.front())) return;
    std::pop_heap(kept_.begin(), kept_.end(), less_);
    kept_.back() = std::move(value);
    std::push_heap(kept_.begin(), kept_.end(), less_);
  }

  size_t offered() const { return offered_; }
  size_t left_out() const { return offered_ - kept_.size(); }

  // The kept values, least first; the selection is empty afterwards.
  std::vector<T> take_sorted() {
    std::sort_heap(kept_.begin(), kept_.end(), less_);
    std::vector<T> sorted = std::move(kept_);
    kept_.clear();
    offered_ = 0;
    return sorted;
  }

 private:
  size_t capacity_;
  Less less_;
  std::vector<T> kept_;
  size_t offered_ = 0;
};

}  // namespace k1
