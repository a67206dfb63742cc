// A host call that a signal can interrupt before it did anything is
// made again; every other answer is the caller's.
#pragma once

#ifndef DESPACER_HOST_LAYER
#error "a host header: only the host layer, main and the host tests include it"
#endif

#include <cerrno>

namespace despacer {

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

}  // namespace despacer
