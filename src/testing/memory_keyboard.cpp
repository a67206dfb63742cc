/*
 * Logs every call made on it except presses and paused waits in the shared events list, so a test
 * can check their order.
 */
#include "testing/memory_keyboard.h"

#include <stdexcept>

namespace despacer {

void MemoryKeyboard::press(Keystroke key) {
  if (listener_ == nullptr || listener_->on_key(key)) ++buffered_;
}

void MemoryKeyboard::switch_break_checking_off() {
  events_.add("break checking off");
}

void MemoryKeyboard::restore_break_checking() {
  events_.add("break checking restored");
}

void MemoryKeyboard::start_watch(KeyListener& listener) {
  listener_ = &listener;
  events_.add("watch started");
}

void MemoryKeyboard::stop_watch() {
  listener_ = nullptr;
  events_.add("watch stopped");
}

void MemoryKeyboard::discard_typed_ahead() {
  buffered_ = 0;
  events_.add("typed ahead discarded");
}

void MemoryKeyboard::wait_for_key() {
  // The user answers the prompt with one keystroke.
  events_.add("key awaited");
}

void MemoryKeyboard::wait_for_event(std::atomic<bool>& event_pending) {
  // One queued action runs per call, whether or not it sets the event, so the caller has to check
  // again.
  if (event_pending.load()) return;
  if (while_paused_.empty()) throw std::logic_error("a paused run would wait for ever");
  // Copied, then popped before it runs, because the pop destroys the queued function.
  const auto action = while_paused_.front();
  while_paused_.pop_front();
  action();
}

}  // namespace despacer
