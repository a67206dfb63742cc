/*
 * Each operation that changes how many bytes a text holds takes its charge from the store before
 * it touches the bytes, so charge and content stay in step. Results are new texts charged to the
 * same store, while moves carry the existing charge along.
 */
#include "services/text.h"

#include <algorithm>

#include "platform/dos/ascii_case.h"
#include "services/error_numbers.h"

namespace despacer {

Text::Text(TextStore& store, std::string_view bytes)
    : charge_(store.charge(TextStore::text_cost(bytes.size()))), bytes_(bytes) {}

Text::Text(const Text& other) : charge_(other.charge_of(other.length())), bytes_(other.bytes_) {}

Text::Text(Text&& other) noexcept
    : charge_(std::move(other.charge_)), bytes_(std::move(other.bytes_)) {
  // A moved-from string has unspecified content, so it is emptied explicitly to match the charge
  // it gave up.
  other.bytes_.clear();
}

Text& Text::operator=(const Text& other) {
  if (this != &other) assign(other.bytes_);
  return *this;
}

Text& Text::operator=(Text&& other) noexcept {
  if (this != &other) {
    charge_ = std::move(other.charge_);
    bytes_.swap(other.bytes_);
    other.bytes_.clear();
  }
  return *this;
}

void Text::assign(std::string_view bytes) {
  // The new text is made while the old one still holds its room, as the
  // store sees an assignment; then the old room goes.
  charge_ = charge_of(bytes.size());
  bytes_.assign(bytes);
}

Text Text::join(std::string_view other) const {
  if (length() + other.size() > max_length) {
    store().failures().raise_error(error::illegal_function_call);
  }
  // Starts empty and takes one charge for the total, so the copied bytes are charged once; 32767
  // bytes joined with 1 never get here.
  Text joined(store());
  joined.charge_ = charge_of(length() + other.size());
  joined.bytes_.reserve(length() + other.size());
  joined.bytes_.append(bytes_).append(other);
  return joined;
}

Text Text::join(const Text& other) const { return join(other.view()); }

Text Text::left(size_t n) const {
  return Text(store(), view().substr(0, std::min(n, length())));
}

Text Text::mid(size_t position) const {
  if (position == 0) position = 1;
  // Needed because substr throws for a start beyond the end: with 3 bytes, position 3 gives the
  // last byte and 4 gives an empty text.
  if (position > length()) return Text(store());
  return Text(store(), view().substr(position - 1));
}

size_t Text::search_text(std::string_view pattern) const {
  if (bytes_.empty()) return 0;
  const size_t found = bytes_.find(pattern);
  return found == std::string::npos ? 0 : found + 1;
}

Text Text::upper() const {
  Text result(*this);
  make_upper_ascii(result.bytes_);
  return result;
}

}  // namespace despacer
