// Text: a byte string of 0 to 32767 bytes whose room is charged to the
// text store for as long as it lives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kernels/byte_words.h"
#include "services/text_store.h"

namespace despacer {

class Text {
 public:
  static constexpr size_t max_length = 32767;

  explicit Text(TextStore& store) : charge_(store) {}
  Text(TextStore& store, std::string_view bytes);
  Text(const Text& other);
  Text(Text&& other) noexcept;
  Text& operator=(const Text& other);
  Text& operator=(Text&& other) noexcept;
  // The room goes back to the store with the charge.
  ~Text() = default;

  std::string_view view() const { return bytes_; }
  size_t length() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  TextStore& store() const { return charge_.store(); }
  // The room charged for this text (after settle_as, for the length
  // named there, not for the bytes held here).
  size_t charged() const { return charge_.bytes(); }

  bool operator==(const Text& other) const { return bytes_ == other.bytes_; }
  bool operator==(std::string_view other) const { return bytes_ == other; }

  // The joined text; above 32767 bytes raises 5.
  Text join(const Text& other) const;
  Text join(std::string_view other) const;
  // The first n bytes, the whole text when n exceeds its length.
  Text left(size_t n) const;
  // From `position` (counted from 1) to the end; empty beyond the end.
  Text mid(size_t position) const;
  // The first position (from 1) of `pattern`; 0 when absent or when
  // this text is empty.
  size_t search(std::string_view pattern) const {
    return pattern.size() == 1 ? search_byte(pattern.front()) : search_text(pattern);
  }
  // Only the bytes a to z change.
  Text upper() const;

  // Replaces the bytes, keeping the room already allocated so that a
  // text reused for every line does not allocate per line.
  void assign(std::string_view bytes);
  // For in-place work: change the bytes through `buffer()`, then
  // `settle()` charges the store for what the text now holds.
  std::string& buffer() { return bytes_; }
  void settle() { charge_.change_to(TextStore::text_cost(bytes_.size())); }
  // For a line whose bytes are held elsewhere for a while: empties the
  // bytes here and charges the store for a text of `length` bytes, as
  // settle() would for a text of that length.
  void settle_as(size_t length) {
    bytes_.clear();
    charge_.change_to(TextStore::text_cost(length));
  }
  // The same for a line held elsewhere that has become `length` bytes
  // long, no longer than the one it was charged for: only gives back.
  void settle_shorter(size_t length) {
    charge_.give_back(charge_.bytes() - TextStore::text_cost(length));
  }

 private:
  // A new charge for a text of `length` bytes: 14 when it does not fit.
  StoreCharge charge_of(size_t length) const {
    return store().charge(TextStore::text_cost(length));
  }
  size_t search_text(std::string_view pattern) const;
  // Eight bytes at a time, inline: the last word overlaps the one before
  // it rather than reading past the end.
  size_t search_byte(char byte) const {
    const size_t size = bytes_.size();
    const char* const bytes = bytes_.data();
    if (size < 8) {
      for (size_t k = 0; k < size; ++k) {
        if (bytes[k] == byte) return k + 1;
      }
      return 0;
    }
    const uint64_t pattern = static_cast<uint8_t>(byte) * byte_words::ones;
    for (size_t at = 0;; at += 8) {
      const size_t word_at = at < size - 8 ? at : size - 8;
      const uint64_t x = byte_words::load(bytes + word_at) ^ pattern;
      const uint64_t marks = byte_words::below_marks(x, 1);
      if (marks != 0) return word_at + byte_words::first_marked(marks) + 1;
      if (word_at == size - 8) return 0;
    }
  }

  StoreCharge charge_;
  std::string bytes_;
};

}  // namespace despacer
