// The keystrokes that a host's keyboard watch passed on, in the order
// typed, safe to fill from the watch and to empty from the run: the
// end-of-run prompt takes a whole keystroke, a run that reads the
// console takes their bytes.
//
// Its room is fixed and part of the queue itself: nothing is allocated
// once the queue exists, so neither the watch nor the closing sequence
// ever needs memory for it, however little is left.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string_view>

namespace despacer {

class TypedKeyQueue {
 public:
  // The bytes it holds at most: what a terminal's own input buffer holds.
  static constexpr size_t capacity = 4096;

  // Adds the keystroke whole where it fits; false, with nothing added,
  // where it does not (a full keyboard buffer loses the key).
  bool add(std::string_view keystroke);
  // How many bytes can be added now. Only the watch adds, so the room
  // it sees can only grow until it adds.
  size_t room();
  // From now on the queue carries the run's input (the console read as
  // its input file): the watch reads no more than there is room for,
  // so that no byte of it is lost. Never undone.
  void carry_input();
  bool carries_input();

  void clear();
  // Takes what is left of the first keystroke; false when there is none.
  bool take_key();
  // Takes bytes in the order typed, up to the size of `into`.
  size_t take_bytes(std::span<uint8_t> into);

 private:
  void drop_front(size_t count);

  std::mutex mutex_;
  std::array<uint8_t, capacity> bytes_{};
  // The first byte of each keystroke.
  std::bitset<capacity> starts_{};
  size_t first_ = 0;
  size_t held_ = 0;
  bool carries_input_ = false;
};

}  // namespace despacer
