#include "platform/windows/typed_keys.h"

namespace despacer {

void TypedKeys::add(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  for (const char c : bytes) bytes_.push_back(static_cast<uint8_t>(c));
}

void TypedKeys::clear() {
  std::lock_guard lock(mutex_);
  bytes_.clear();
}

size_t TypedKeys::take_bytes(std::span<uint8_t> into) {
  std::lock_guard lock(mutex_);
  size_t taken = 0;
  while (taken < into.size() && !bytes_.empty()) {
    into[taken++] = bytes_.front();
    bytes_.pop_front();
  }
  return taken;
}

void TypedKeys::serve(bool serving) {
  std::lock_guard lock(mutex_);
  serving_ = serving;
}

bool TypedKeys::serving() {
  std::lock_guard lock(mutex_);
  return serving_;
}

TypedKeys& typed_keys() {
  static TypedKeys keys;
  return keys;
}

}  // namespace despacer
