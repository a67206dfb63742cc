/*
 * Holds each keystroke as one string in a deque under one mutex, so a reader can take a whole key
 * or only some of its bytes.
 */
#include "platform/typed_key_queue.h"

#include <algorithm>
#include <cstring>

namespace despacer {

void TypedKeyQueue::add(std::string_view keystroke) {
  std::lock_guard lock(mutex_);
  keys_.emplace_back(keystroke);
}

void TypedKeyQueue::clear() {
  std::lock_guard lock(mutex_);
  keys_.clear();
}

bool TypedKeyQueue::take_key() {
  std::lock_guard lock(mutex_);
  if (keys_.empty()) return false;
  keys_.pop_front();
  return true;
}

size_t TypedKeyQueue::take_bytes(std::span<uint8_t> into) {
  std::lock_guard lock(mutex_);
  size_t got = 0;
  while (got < into.size() && !keys_.empty()) {
    std::string& first = keys_.front();
    const size_t take = std::min(first.size(), into.size() - got);
    std::memcpy(into.data() + got, first.data(), take);
    got += take;
    // A keystroke of three bytes read into room for two leaves its last byte at the front for the
    // next take.
    first.erase(0, take);
    if (first.empty()) keys_.pop_front();
  }
  return got;
}

}  // namespace despacer
