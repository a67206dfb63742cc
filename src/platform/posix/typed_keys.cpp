/*
 * Guards the terminal-gone and serving flags with a mutex of their own, separate from the queue's,
 * so asking for either never waits on keystrokes being moved.
 */
#include "platform/posix/typed_keys.h"

#include "platform/posix/devices.h"

namespace despacer {

void TypedKeys::set_terminal_gone() {
  std::lock_guard lock(mutex_);
  terminal_gone_ = true;
}

bool TypedKeys::terminal_gone() {
  std::lock_guard lock(mutex_);
  return terminal_gone_;
}

void TypedKeys::serve() {
  std::lock_guard lock(mutex_);
  serving_ = true;
}

void TypedKeys::stop_serving() {
  std::lock_guard lock(mutex_);
  serving_ = false;
}

bool TypedKeys::serves(int descriptor) {
  {
    // Held only to read the flag, so the descriptor is examined with the mutex free.
    std::lock_guard lock(mutex_);
    if (!serving_) return false;
  }
  return is_own_terminal(descriptor);
}

namespace {
// Built before any code of the program runs (constant initialisation).
constinit TypedKeys keys;
}  // namespace

TypedKeys& typed_keys() { return keys; }

}  // namespace despacer
