// The one area from which every text and every file slot takes its
// room. It keeps accounts only: the bytes themselves live wherever the
// owner keeps them, but nothing may hold more than the store grants.
#pragma once

#include <cstddef>
#include <cstdint>

#include "services/failure_sink.h"

namespace despacer {

class TextStore {
 public:
  // What the full 64 KB data segment leaves above the fixed data and
  // the stack.
  static constexpr size_t full_size = 60298;
  // Every text that is not empty also keeps its length beside it.
  static constexpr size_t text_overhead = 2;

  explicit TextStore(FailureSink& failures, size_t size = full_size)
      : failures_(failures), size_(size) {}
  TextStore(const TextStore&) = delete;
  TextStore& operator=(const TextStore&) = delete;

  // The room a text of `length` bytes takes.
  static constexpr size_t text_cost(size_t length) {
    return length == 0 ? 0 : length + text_overhead;
  }

  bool fits(size_t bytes) const { return bytes <= size_ - used_; }
  // Takes room, or ends the run with "out of string space" (14).
  void charge(size_t bytes) {
    if (!fits(bytes)) failures_.raise_error(14);
    used_ += bytes;
  }
  // Takes room when there is enough; the caller raises its own error.
  bool try_charge(size_t bytes) {
    if (!fits(bytes)) return false;
    used_ += bytes;
    return true;
  }
  void release(size_t bytes) { used_ -= bytes; }
  // Charges `to` instead of `from`: as releasing the difference when
  // it shrinks, and as charging it when it grows (14 if that fails). One
  // branch only, that of the failure, so changing lengths cost nothing.
  void change_charge(size_t from, size_t to) {
    const auto grown = static_cast<int64_t>(to) - static_cast<int64_t>(from);
    if (grown > static_cast<int64_t>(size_ - used_)) failures_.raise_error(14);
    used_ += static_cast<size_t>(grown);
  }
  // A step that holds `bytes` more for a moment, at its peak, and gives
  // them back: raises 14 when they do not fit, takes nothing otherwise.
  void require_peak(size_t bytes) {
    if (!fits(bytes)) failures_.raise_error(14);
  }

  size_t size() const { return size_; }
  size_t used() const { return used_; }
  size_t free() const { return size_ - used_; }
  FailureSink& failures() const { return failures_; }

 private:
  FailureSink& failures_;
  size_t size_;
  size_t used_ = 0;
};

}  // namespace despacer
