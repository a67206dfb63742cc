// The host's keyboard: the controlling terminal. Its interrupt key
// (Ctrl+C) is the break key, Ctrl+S the pause key and Ctrl+P the printer
// echo key; SIGTERM, SIGHUP and SIGQUIT ask for an end like a break.
#pragma once

#ifndef DESPACER_HOST_LAYER
#error "a host header: only the host layer, main and the host tests include it"
#endif

#include <pthread.h>
#include <termios.h>

#include <atomic>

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
  static void* run_watch(void* self);
  void watch_loop();
  bool start_watch_thread();
  void take_key_bytes(const unsigned char* bytes, size_t count);
  void wait_for_input_key();

  int terminal_fd_ = -1;
  termios saved_terminal_{};
  // The terminal's modes are the run's while the watch reads it.
  bool terminal_mode_changed_ = false;
  // The watch started with the run in the background, its modes not yet
  // set.
  bool started_in_background_ = false;
  bool watching_ = false;
  KeyListener* listener_ = nullptr;

  pthread_t watcher_{};
  bool watcher_running_ = false;
  std::atomic<bool> stopping_{false};
  int stop_pipe_[2] = {-1, -1};
};

}  // namespace despacer
