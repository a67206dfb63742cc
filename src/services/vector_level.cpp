#include "services/vector_level.h"

#include <atomic>

namespace despacer {
namespace {

VectorLevel detected() {
#if defined(DESPACER_FORCE_SCALAR)
  return VectorLevel::scalar;
#elif defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return VectorLevel::avx2;
  return VectorLevel::sse2;
#else
  return VectorLevel::scalar;
#endif
}

std::atomic<VectorLevel>& chosen() {
  static std::atomic<VectorLevel> level{best_vector_level()};
  return level;
}

}  // namespace

VectorLevel best_vector_level() {
  static const VectorLevel best = detected();
  return best;
}

VectorLevel vector_level() { return chosen().load(std::memory_order_relaxed); }

void use_vector_level(VectorLevel level) {
  chosen().store(level <= best_vector_level() ? level : best_vector_level(),
                 std::memory_order_relaxed);
}

}  // namespace despacer
