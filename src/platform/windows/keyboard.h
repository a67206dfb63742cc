// The Windows keyboard: the console's input. Ctrl+Break and Ctrl+C are
// the break key, the Pause key and Ctrl+S the pause key, Ctrl+P (and
// Ctrl+PrtSc where Windows passes it on) the printer echo key; closing
// the console window, logging off and shutting down ask for an end like
// a break.
#pragma once

#ifndef DESPACER_HOST_LAYER
#error "a host header: only the host layer, main and the host tests include it"
#endif

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/keyboard.h"

namespace despacer {

// The statuses a run ended from outside exits with: a closed console
// window as a hung-up terminal, logoff and shutdown as a termination
// request, the same numbers as on the POSIX host.
inline constexpr int closed_window_status = 129;
inline constexpr int session_end_status = 143;

// How the watch sorts one key-down event of the console.
Keystroke keystroke_of(const KEY_EVENT_RECORD& key);

// Whether a key-down event ends the end-of-run prompt: a key on its own,
// not a shift or lock key pressed alone.
bool is_answering_key(const KEY_EVENT_RECORD& key);

class HostKeyboard final : public Keyboard {
 public:
  HostKeyboard();
  ~HostKeyboard() override;
  HostKeyboard(const HostKeyboard&) = delete;
  HostKeyboard& operator=(const HostKeyboard&) = delete;

  void switch_break_checking_off() override;
  void restore_break_checking() override;
  void start_watch(KeyListener& listener) override;
  void stop_watch() override;
  void discard_typed_ahead() override;
  void wait_for_key() override;
  void wait_for_event(std::atomic<bool>& event_pending) override;

  // From the console's control handler (a thread of its own).
  bool on_control_event(DWORD event);

 private:
  void watch_loop(KeyListener& listener);
  void key_arrived();

  HANDLE input_ = INVALID_HANDLE_VALUE;  // the console's input, if there is one
  bool own_input_ = false;
  DWORD saved_input_mode_ = 0;
  bool input_mode_changed_ = false;
  HANDLE stop_ = nullptr;
  std::thread watcher_;
  bool watching_ = false;
  std::atomic<KeyListener*> listener_{nullptr};
  // A break that came before the watch was there to take it.
  std::atomic<bool> early_break_{false};

  std::mutex buffer_mutex_;
  std::condition_variable key_changed_;
  int buffered_keys_ = 0;
  bool end_requested_ = false;
};

}  // namespace despacer
