/*
 * Asks the processor for its best vector level once and caps any requested level at that answer.
 */
#include "services/vector_level.h"

namespace despacer {
namespace {

VectorLevel detected() {
#if defined(DESPACER_FORCE_SCALAR)
  return VectorLevel::scalar;
#elif defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  // Needed before the query below, because the initialiser of in_use can get here before main.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return VectorLevel::avx2;
  return VectorLevel::sse2;
#else
  return VectorLevel::scalar;
#endif
}

}  // namespace

VectorLevel best_vector_level() {
  static const VectorLevel best = detected();
  return best;
}

void use_vector_level(VectorLevel level) {
  vector_choice::in_use = level <= best_vector_level() ? level : best_vector_level();
}

}  // namespace despacer
