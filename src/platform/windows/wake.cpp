#include "platform/windows/wake.h"

#include <windows.h>

#include <atomic>

namespace despacer::wake {
namespace {

std::atomic<uint64_t> count{0};

// Auto-reset: each rousing lets one wait go; the count tells the rest.
HANDLE event() {
  static const HANDLE made = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  return made;
}

}  // namespace

void rouse() {
  count.fetch_add(1, std::memory_order_acq_rel);
  if (event() != nullptr) SetEvent(event());
}

uint64_t rousings() { return count.load(std::memory_order_acquire); }

bool wait_roused(uint64_t seen, unsigned milliseconds) {
  if (rousings() != seen) return true;
  if (event() == nullptr) {
    Sleep(milliseconds);
  } else {
    WaitForSingleObject(event(), milliseconds);
  }
  return rousings() != seen;
}

}  // namespace despacer::wake
