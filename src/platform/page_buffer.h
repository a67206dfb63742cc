// A large buffer that host reads and writes go through, taken whole at
// its first use and never zero-filled (a host read or the caller writes
// each byte before anything reads it). It starts on a page boundary: a
// host's copy into or out of it then runs on whole, aligned lines,
// wherever the allocator would have put it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace despacer {

class PageBuffer {
 public:
  static constexpr size_t page = 4096;

  uint8_t* get() const { return bytes_.get(); }
  explicit operator bool() const { return bytes_ != nullptr; }
  // Takes `size` bytes, where none are taken yet.
  uint8_t* take(size_t size) {
    if (!bytes_) bytes_.reset(static_cast<uint8_t*>(::operator new(size, std::align_val_t{page})));
    return bytes_.get();
  }

 private:
  struct GiveBack {
    void operator()(uint8_t* bytes) const { ::operator delete(bytes, std::align_val_t{page}); }
  };
  std::unique_ptr<uint8_t, GiveBack> bytes_;
};

}  // namespace despacer
