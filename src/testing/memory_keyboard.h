// An in-memory keyboard for tests: keystrokes pressed by the test go
// through the watch's listener like real ones, and those it passes on
// wait in the buffer.
#pragma once

#ifndef DESPACER_TESTING_LAYER
#error "the in-memory platform is for tests only"
#endif

#include <deque>
#include <functional>

#include "platform/keyboard.h"
#include "testing/memory_events.h"

namespace despacer {

class MemoryKeyboard final : public Keyboard {
 public:
  explicit MemoryKeyboard(MemoryEvents& events) : events_(events) {}

  // A keystroke now: through the watch when it is in place.
  void press(Keystroke key);
  // Keystrokes that the user presses while a paused run waits, one each
  // time it waits.
  void press_while_paused(Keystroke key) {
    while_paused_.push_back([this, key] { press(key); });
  }
  // The platform asks for an end (a termination signal) while paused.
  void request_end_while_paused(int exit_status) {
    while_paused_.push_back([this, exit_status] {
      if (listener_ != nullptr) listener_->on_end_request(exit_status);
    });
  }
  int buffered() const { return buffered_; }
  bool watching() const { return listener_ != nullptr; }

  void switch_break_checking_off() override;
  void restore_break_checking() override;
  void start_watch(KeyListener& listener) override;
  void stop_watch() override;
  void discard_typed_ahead() override;
  void wait_for_key() override;
  void wait_for_event(std::atomic<bool>& event_pending) override;

 private:
  MemoryEvents& events_;
  KeyListener* listener_ = nullptr;
  std::deque<std::function<void()>> while_paused_;
  int buffered_ = 0;
};

}  // namespace despacer
