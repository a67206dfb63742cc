// The keyboard as the services see it.
#pragma once

#include <atomic>
#include <cstdint>

namespace despacer {

// A keystroke as the keyboard watch sorts it.
enum class KeyKind : uint8_t {
  break_key,      // the break key with Ctrl held
  pause_key,      // the pause key (Num Lock with Ctrl held)
  print_screen,   // Ctrl+PrtSc: the printer echo
  shift_or_lock,  // Ins, the locks, Alt, Ctrl or Shift alone
  other,
};

struct Keystroke {
  KeyKind kind = KeyKind::other;
  bool alt_held = false;
  // For shift_or_lock: whether the platform gets the key even while a
  // paused run swallows keys (Ctrl and the Shift keys do).
  bool passes_while_paused = false;
};

// Receives each keystroke before it reaches the keyboard buffer. Runs
// asynchronously (an interrupt, a thread of its own or a signal
// handler): it may only set flags, with lock-free atomic stores, and
// wakes nobody; the platform wakes what waits for the flags.
class KeyListener {
 public:
  // True when the keystroke goes on to the platform's keyboard buffer.
  virtual bool on_key(const Keystroke& key) = 0;
  // The platform asks the run to end as a break would (a termination
  // signal); `exit_status` is what the process should exit with.
  virtual void on_end_request(int exit_status) = 0;
  // Whether a break (or an end request) waits for the statement check:
  // a read of the run's input that would wait ends at once instead.
  virtual bool break_pending() const = 0;

 protected:
  ~KeyListener() = default;
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;

  // The platform's own break checking, off for the run and put back at
  // the end as it was found.
  virtual void switch_break_checking_off() = 0;
  virtual void restore_break_checking() = 0;

  // The keyboard watch: every keystroke goes to `listener` until
  // stop_watch.
  virtual void start_watch(KeyListener& listener) = 0;
  virtual void stop_watch() = 0;

  // Empties the keyboard buffer.
  virtual void discard_typed_ahead() = 0;
  // Waits for one keystroke from the buffer, neither shown nor examined.
  virtual void wait_for_key() = 0;
  // Waits, while the run is paused, until the watch sets `event_pending`
  // (the platform wakes this wait after every keystroke and signal).
  virtual void wait_for_event(std::atomic<bool>& event_pending) = 0;
};

}  // namespace despacer
