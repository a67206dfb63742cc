#include "platform/posix/typed_keys.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace despacer {

void TypedKeys::add(std::span<const unsigned char> keystroke) {
  std::lock_guard lock(mutex_);
  keys_.emplace_back(reinterpret_cast<const char*>(keystroke.data()), keystroke.size());
}

void TypedKeys::clear() {
  std::lock_guard lock(mutex_);
  keys_.clear();
}

bool TypedKeys::take_key() {
  std::lock_guard lock(mutex_);
  if (keys_.empty()) return false;
  keys_.pop_front();
  return true;
}

size_t TypedKeys::take_bytes(std::span<uint8_t> into) {
  std::lock_guard lock(mutex_);
  size_t got = 0;
  while (got < into.size() && !keys_.empty()) {
    std::string& first = keys_.front();
    const size_t take = std::min(first.size(), into.size() - got);
    std::memcpy(into.data() + got, first.data(), take);
    got += take;
    first.erase(0, take);
    if (first.empty()) keys_.pop_front();
  }
  return got;
}

void TypedKeys::set_terminal_gone() {
  std::lock_guard lock(mutex_);
  terminal_gone_ = true;
}

bool TypedKeys::terminal_gone() {
  std::lock_guard lock(mutex_);
  return terminal_gone_;
}

void TypedKeys::serve(dev_t device) {
  std::lock_guard lock(mutex_);
  serving_ = true;
  device_ = device;
}

void TypedKeys::stop_serving() {
  std::lock_guard lock(mutex_);
  serving_ = false;
}

bool TypedKeys::serves(int descriptor) {
  struct stat facts {};
  if (fstat(descriptor, &facts) != 0) return false;
  std::lock_guard lock(mutex_);
  return serving_ && S_ISCHR(facts.st_mode) && facts.st_rdev == device_;
}

TypedKeys& typed_keys() {
  static TypedKeys keys;
  return keys;
}

}  // namespace despacer
