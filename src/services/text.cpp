#include "services/text.h"

#include <algorithm>

#include "platform/ascii_case.h"
#include "services/error_numbers.h"

namespace despacer {

Text::Text(TextStore& store, std::string_view bytes) : store_(&store) {
  charge_for(bytes.size());
  bytes_.assign(bytes);
}

Text::Text(const Text& other) : store_(other.store_) {
  charge_for(other.length());
  bytes_ = other.bytes_;
}

Text::Text(Text&& other) noexcept
    : store_(other.store_),
      bytes_(std::move(other.bytes_)),
      charged_(other.charged_) {
  other.bytes_.clear();
  other.charged_ = 0;
}

Text& Text::operator=(const Text& other) {
  if (this != &other) assign(other.bytes_);
  return *this;
}

Text& Text::operator=(Text&& other) noexcept {
  if (this != &other) {
    store_->release(charged_);
    store_ = other.store_;
    bytes_.swap(other.bytes_);
    charged_ = other.charged_;
    other.bytes_.clear();
    other.charged_ = 0;
  }
  return *this;
}

void Text::charge_for(size_t length) {
  const size_t cost = TextStore::text_cost(length);
  store_->charge(cost);
  charged_ = cost;
}

void Text::assign(std::string_view bytes) {
  // The new text is made while the old one still holds its room, as the
  // store sees an assignment; then the old room goes.
  const size_t old = charged_;
  charge_for(bytes.size());
  store_->release(old);
  bytes_.assign(bytes);
}

Text Text::join(std::string_view other) const {
  if (length() + other.size() > max_length) {
    store_->failures().raise_error(error::illegal_function_call);
  }
  Text joined(*store_);
  joined.charge_for(length() + other.size());
  joined.bytes_.reserve(length() + other.size());
  joined.bytes_.append(bytes_).append(other);
  return joined;
}

Text Text::join(const Text& other) const { return join(other.view()); }

Text Text::left(size_t n) const {
  return Text(*store_, view().substr(0, std::min(n, length())));
}

Text Text::right(size_t n) const {
  const size_t count = std::min(n, length());
  return Text(*store_, view().substr(length() - count));
}

Text Text::mid(size_t position) const {
  if (position == 0) position = 1;
  if (position > length()) return Text(*store_);
  return Text(*store_, view().substr(position - 1));
}

size_t Text::search_text(std::string_view pattern) const {
  if (bytes_.empty()) return 0;
  const size_t found = bytes_.find(pattern);
  return found == std::string::npos ? 0 : found + 1;
}

Text Text::upper() const {
  Text result(*this);
  for (char& c : result.bytes_) {
    c = upper_ascii(c);
  }
  return result;
}

Text Text::blanks(TextStore& store, size_t n) {
  return Text(store, std::string(n, ' '));
}

}  // namespace despacer
