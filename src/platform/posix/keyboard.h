// The host's keyboard: the controlling terminal. Its interrupt key
// (Ctrl+C) is the break key, Ctrl+S the pause key and Ctrl+P the printer
// echo key; SIGTERM and SIGHUP ask for an end like a break.
#pragma once

#ifndef DESPACER_HOST_LAYER
#error "a host header: only the host layer, main and the host tests include it"
#endif

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/keyboard.h"

namespace despacer {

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

 private:
  void watch_loop(KeyListener& listener);
  void take_signal(KeyListener& listener, char signal_byte);
  void take_key_bytes(KeyListener& listener, const unsigned char* bytes, size_t count);

  int terminal_fd_ = -1;
  // Written by the watch thread when the terminal goes away.
  std::atomic<bool> terminal_mode_changed_{false};
  bool terminal_gone_ = false;
  bool end_requested_ = false;
  std::thread watcher_;
  bool watching_ = false;

  std::mutex buffer_mutex_;
  std::condition_variable key_arrived_;
  int buffered_keys_ = 0;
};

}  // namespace despacer
