// The keystrokes that a host's keyboard watch passed on, in the order
// typed, safe to fill from the watch and to empty from the run: the
// end-of-run prompt takes a whole keystroke, a run that reads the
// console takes their bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

namespace despacer {

class TypedKeyQueue {
 public:
  void add(std::string_view keystroke);
  void clear();
  // Takes what is left of the first keystroke; false when there is none.
  bool take_key();
  // Takes bytes in the order typed, up to the size of `into`.
  size_t take_bytes(std::span<uint8_t> into);

 private:
  std::mutex mutex_;
  std::deque<std::string> keys_;
};

}  // namespace despacer
