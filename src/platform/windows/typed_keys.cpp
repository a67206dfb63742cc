#include "platform/windows/typed_keys.h"

namespace despacer {

void TypedKeys::serve(bool serving) {
  std::lock_guard lock(mutex_);
  serving_ = serving;
}

bool TypedKeys::serving() {
  std::lock_guard lock(mutex_);
  return serving_;
}

// Made at start, by the keyboard's own making (the host's locks cannot
// be made before the program runs).
TypedKeys& typed_keys() {
  static TypedKeys keys;
  return keys;
}

}  // namespace despacer
