// The keyboard buffer: the keystrokes that the keyboard watch passed
// on, in order. The end-of-run prompt takes one of them; a run that
// reads the console (CON as its input) takes their bytes, since the
// watch reads the terminal for as long as it is in place.
#pragma once

#ifndef DESPACER_HOST_LAYER
#error "a host header: only the host layer, main and the host tests include it"
#endif

#include <mutex>
#include <span>
#include <string_view>

#include "platform/typed_key_queue.h"

namespace despacer {

class TypedKeys : public TypedKeyQueue {
 public:
  using TypedKeyQueue::add;
  bool add(std::span<const unsigned char> keystroke) {
    return add(
        std::string_view(reinterpret_cast<const char*>(keystroke.data()), keystroke.size()));
  }

  // The terminal has gone away: no key will come any more.
  void set_terminal_gone();
  bool terminal_gone();

  // Reads of the process's own terminal, by whatever path it was
  // opened, take their bytes from here until stop_serving: the watch
  // reads the terminal meanwhile, and each key reaches one reader.
  void serve();
  void stop_serving();
  bool serves(int descriptor);

 private:
  std::mutex mutex_;
  bool terminal_gone_ = false;
  bool serving_ = false;
};

// One for the process, without a byte of allocated memory: it exists
// before the first statement and needs nothing at any end.
TypedKeys& typed_keys();

}  // namespace despacer
