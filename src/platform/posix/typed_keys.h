// The keyboard buffer: the keystrokes that the keyboard watch passed
// on, in order. The end-of-run prompt takes one of them; a run that
// reads the console (CON as its input) takes their bytes, since the
// watch reads the terminal for as long as it is in place.
#pragma once

#ifndef DESPACER_HOST_LAYER
#error "a host header: only the host layer, main and the host tests include it"
#endif

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <string>

namespace despacer {

class TypedKeys {
 public:
  void add(std::span<const unsigned char> keystroke);
  void clear();
  // Takes what is left of the first keystroke; false when there is none.
  bool take_key();
  // Takes bytes in the order typed, up to the size of `into`.
  size_t take_bytes(std::span<uint8_t> into);

  // The terminal has gone away: no key will come any more.
  void set_terminal_gone();
  bool terminal_gone();

  // Reads of the terminal `device` (its device number) take their bytes
  // from here until stop_serving.
  void serve(dev_t device);
  void stop_serving();
  bool serves(int descriptor);

 private:
  std::mutex mutex_;
  std::deque<std::string> keys_;
  bool terminal_gone_ = false;
  bool serving_ = false;
  dev_t device_ = 0;
};

TypedKeys& typed_keys();

}  // namespace despacer
