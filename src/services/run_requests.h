// The flags by which the keyboard watch, running asynchronously, asks the
// run's statement check to break, pause or toggle the printer echo. The
// watch only sets them; the check takes and clears them.
#pragma once

#include <atomic>

namespace despacer {

struct RunRequests {
  std::atomic<bool> event_pending{false};
  std::atomic<bool> break_request{false};
  std::atomic<bool> pause_request{false};
  std::atomic<bool> printer_echo_request{false};
  std::atomic<bool> paused{false};
  // The exit status of a break asked by the platform (a termination
  // signal) instead of the break key; 0 for the break key.
  std::atomic<int> end_request_status{0};

  // Lock-free stores only, so that a signal handler may post: the
  // platform wakes whatever waits for the flags on its own.
  void post(std::atomic<bool>& request) {
    request.store(true, std::memory_order_relaxed);
    event_pending.store(true, std::memory_order_release);
  }
};

}  // namespace despacer
