#include "testing/refused_allocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define DESPACER_SANITIZED_NEW 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define DESPACER_SANITIZED_NEW 1
#endif

namespace despacer::refused_allocations {
namespace {

std::atomic<bool> counting{false};
std::atomic<long> count{0};
std::atomic<long> first_refused{0};
thread_local int own_records = 0;

}  // namespace

#ifdef DESPACER_SANITIZED_NEW
bool available() { return false; }
#else
bool available() { return true; }
#endif

void refuse_from(long nth) {
  count.store(0);
  first_refused.store(nth);
  counting.store(true);
}

void refuse_none() {
  counting.store(false);
  first_refused.store(0);
}

long counted() { return count.load(); }

OwnRecords::OwnRecords() { ++own_records; }
OwnRecords::~OwnRecords() { --own_records; }

namespace {

[[maybe_unused]] bool refused() {
  if (!counting.load(std::memory_order_relaxed) || own_records > 0) return false;
  const long n = count.fetch_add(1) + 1;
  const long first = first_refused.load();
  return first != 0 && n >= first;
}

}  // namespace
}  // namespace despacer::refused_allocations

#ifndef DESPACER_SANITIZED_NEW

// The allocation every operator new of the language comes to; it frees
// with free(), as the library's own does.
void* operator new(std::size_t size) {
  if (size == 0) size = 1;
  while (true) {
    if (!despacer::refused_allocations::refused()) {
      if (void* block = std::malloc(size)) return block;
    }
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void* operator new[](std::size_t size) { return ::operator new(size); }

// Refused, the forms that must not throw answer null at once: the new
// handler ends a run by an exception here (the in-memory process's
// exit), which could not pass through them.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (despacer::refused_allocations::refused()) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return ::operator new(size, std::nothrow);
}
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

#endif
