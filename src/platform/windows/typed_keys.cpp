/*
 * Guards the serving flag with a mutex and gives callers one shared TypedKeys, made on first use.
 */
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

TypedKeys& typed_keys() {
  static TypedKeys keys;
  return keys;
}

}  // namespace despacer
