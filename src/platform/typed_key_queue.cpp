/*
 * Keeps the bytes in a ring, with a parallel bit marking where each keystroke begins, so the same
 * content can be taken by key or by byte.
 */
#include "platform/typed_key_queue.h"

namespace despacer {

bool TypedKeyQueue::add(std::string_view keystroke) {
  std::lock_guard lock(mutex_);
  if (keystroke.empty()) return true;
  if (keystroke.size() > capacity - held_) return false;
  size_t at = (first_ + held_) % capacity;
  for (size_t i = 0; i < keystroke.size(); ++i) {
    bytes_[at] = static_cast<uint8_t>(keystroke[i]);
    // Written for each byte, since a slot used before may still carry an old mark.
    starts_[at] = i == 0;
    at = (at + 1) % capacity;
  }
  held_ += keystroke.size();
  return true;
}

size_t TypedKeyQueue::room() {
  std::lock_guard lock(mutex_);
  return capacity - held_;
}

void TypedKeyQueue::carry_input() {
  std::lock_guard lock(mutex_);
  carries_input_ = true;
}

bool TypedKeyQueue::carries_input() {
  std::lock_guard lock(mutex_);
  return carries_input_;
}

void TypedKeyQueue::clear() {
  std::lock_guard lock(mutex_);
  held_ = 0;
  first_ = 0;
}

// The caller already holds the mutex, which is not recursive, and passes at most held_.
void TypedKeyQueue::drop_front(size_t count) {
  first_ = (first_ + count) % capacity;
  held_ -= count;
}

bool TypedKeyQueue::take_key() {
  std::lock_guard lock(mutex_);
  if (held_ == 0) return false;
  // The first byte counts unchecked: take_bytes may have stopped inside a keystroke, leaving a
  // front byte without a mark.
  size_t length = 1;
  while (length < held_ && !starts_[(first_ + length) % capacity]) ++length;
  drop_front(length);
  return true;
}

size_t TypedKeyQueue::take_bytes(std::span<uint8_t> into) {
  std::lock_guard lock(mutex_);
  size_t got = 0;
  while (got < into.size() && got < held_) {
    into[got] = bytes_[(first_ + got) % capacity];
    ++got;
  }
  drop_front(got);
  return got;
}

}  // namespace despacer
