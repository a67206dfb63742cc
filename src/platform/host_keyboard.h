// The host's keyboard: the terminal that standard input is.
#pragma once

#include "platform/keyboard.h"

namespace despacer {

class HostKeyboard final : public Keyboard {
 public:
  HostKeyboard() = default;
  ~HostKeyboard() override = default;

  void switch_break_checking_off() override;
  void restore_break_checking() override;
  void start_watch(KeyListener& listener) override;
  void stop_watch() override;
  void discard_typed_ahead() override;
  void wait_for_key() override;
  void wait_for_event(std::atomic<bool>& event_pending) override;
};

}  // namespace despacer
