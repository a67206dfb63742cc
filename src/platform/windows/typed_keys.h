// The bytes of the keystrokes that the keyboard watch passed on, in the
// order typed: a run that reads the console (CON as its input) takes
// them, since the watch reads the console's input for as long as it is
// in place.
#pragma once

#ifndef DESPACER_HOST_LAYER
#error "a host header: only the host layer, main and the host tests include it"
#endif

#include <mutex>

#include "platform/typed_key_queue.h"

namespace despacer {

class TypedKeys : public TypedKeyQueue {
 public:
  // Reads of the console's input take their bytes from here while the
  // watch serves.
  void serve(bool serving);
  bool serving();

 private:
  std::mutex mutex_;
  bool serving_ = false;
};

// One for the process, its room part of it: made with the keyboard, at
// start, it needs no memory at any end.
TypedKeys& typed_keys();

}  // namespace despacer
