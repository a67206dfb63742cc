// The host's one rule for calls that a signal interrupts.
//
// A call that a signal interrupted before it did anything is made again
// at once (`retry_interrupted`). A call that failed only for now (an
// interruption, or a descriptor that does not block having nothing yet)
// sends its caller back to the wait it came from (`failed_for_now`),
// which a break or a termination signal can end. That ending is told
// upwards as `wait_abandoned`; it is no failure of the file.
//
// One call is never made again: close (`close_once`).
#pragma once

#ifndef DESPACER_HOST_LAYER
#error "a host header: only the host layer, main and the host tests include it"
#endif

#include <unistd.h>

#include <cerrno>

namespace despacer {

// The answer of a host read whose wait a break or a termination signal
// ended.
inline constexpr int wait_abandoned = EINTR;

// Makes `call` (which answers a negative number and sets errno on
// failure) until it answers anything but an interruption.
template <typename Call>
auto retry_interrupted(Call call) {
  decltype(call()) result;
  do {
    result = call();
  } while (result < 0 && errno == EINTR);
  return result;
}

// Whether a call that answered `result` (negative on failure, errno
// set) failed only for now: interrupted, or nothing there yet.
template <typename Result>
bool failed_for_now(Result result) {
  return result < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK);
}

// Closes `descriptor`: 0, or the host's error. After an interruption
// the descriptor is gone all the same, so that is no failure, and
// closing it again could close one that another open has just been
// given.
inline int close_once(int descriptor) {
  if (::close(descriptor) != 0 && errno != EINTR) return errno;
  return 0;
}

}  // namespace despacer
