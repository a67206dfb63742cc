#include "platform/posix/typed_keys.h"

#include <sys/stat.h>

namespace despacer {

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
