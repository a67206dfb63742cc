// The one area from which every text and every file slot takes its
// room. It keeps accounts only: the bytes themselves live wherever the
// owner keeps them, but nothing may hold more than the store grants.
// Room is held as a StoreCharge, which gives it back when dropped.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "services/error_numbers.h"
#include "services/failure_sink.h"

namespace despacer {

class TextStore;

// Room held in a text store. It moves to whoever takes it over (a text,
// a file slot) and goes back to the store when dropped; a moved-from
// charge holds nothing but stays with its store.
class StoreCharge {
 public:
  // Holds nothing, of no store.
  StoreCharge() = default;
  // Holds nothing yet.
  explicit StoreCharge(TextStore& store) : store_(&store) {}
  StoreCharge(StoreCharge&& other) noexcept : store_(other.store_), bytes_(other.bytes_) {
    other.bytes_ = 0;
  }
  // Gives back what this held, then holds what `other` held.
  StoreCharge& operator=(StoreCharge&& other) noexcept;
  StoreCharge(const StoreCharge&) = delete;
  StoreCharge& operator=(const StoreCharge&) = delete;
  ~StoreCharge() { give_back(bytes_); }

  size_t bytes() const { return bytes_; }
  TextStore& store() const { return *store_; }

  // Holds `bytes` instead: giving back the difference when it shrinks,
  // taking it when it grows (14 when that does not fit). One branch
  // only, that of the failure, so changing lengths cost nothing.
  inline void change_to(size_t bytes);
  // Gives back part of the room held.
  inline void give_back(size_t bytes);

 private:
  friend class TextStore;
  StoreCharge(TextStore& store, size_t bytes) : store_(&store), bytes_(bytes) {}

  TextStore* store_ = nullptr;
  size_t bytes_ = 0;
};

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
  // Every charge has been given back by now.
  ~TextStore() { assert(used_ == 0); }

  // The room a text of `length` bytes takes.
  static constexpr size_t text_cost(size_t length) {
    return length == 0 ? 0 : length + text_overhead;
  }

  bool fits(size_t bytes) const { return bytes <= size_ - used_; }
  // Takes room, or ends the run with "out of string space" (14).
  StoreCharge charge(size_t bytes) {
    if (!fits(bytes)) failures_.raise_error(error::out_of_string_space);
    used_ += bytes;
    return StoreCharge(*this, bytes);
  }
  // Takes room when there is enough; the caller raises its own error.
  std::optional<StoreCharge> try_charge(size_t bytes) {
    if (!fits(bytes)) return std::nullopt;
    used_ += bytes;
    return StoreCharge(*this, bytes);
  }
  // A step that holds `bytes` more for a moment, at its peak, and gives
  // them back: raises 14 when they do not fit, takes nothing otherwise.
  void require_peak(size_t bytes) {
    if (!fits(bytes)) failures_.raise_error(error::out_of_string_space);
  }

  size_t size() const { return size_; }
  size_t used() const { return used_; }
  FailureSink& failures() const { return failures_; }

 private:
  friend class StoreCharge;

  FailureSink& failures_;
  size_t size_;
  size_t used_ = 0;
};

inline StoreCharge& StoreCharge::operator=(StoreCharge&& other) noexcept {
  if (this != &other) {
    give_back(bytes_);
    store_ = other.store_;
    bytes_ = other.bytes_;
    other.bytes_ = 0;
  }
  return *this;
}

inline void StoreCharge::change_to(size_t bytes) {
  TextStore& store = *store_;
  const auto grown = static_cast<int64_t>(bytes) - static_cast<int64_t>(bytes_);
  if (grown > static_cast<int64_t>(store.size_ - store.used_)) {
    store.failures_.raise_error(error::out_of_string_space);
  }
  assert(grown >= 0 || static_cast<size_t>(-grown) <= store.used_);
  store.used_ += static_cast<size_t>(grown);
  bytes_ = bytes;
}

inline void StoreCharge::give_back(size_t bytes) {
  // Giving back more than is held is a fault of the caller.
  assert(bytes <= bytes_);
  if (bytes == 0) return;
  assert(bytes <= store_->used_);
  store_->used_ -= bytes;
  bytes_ -= bytes;
}

}  // namespace despacer
