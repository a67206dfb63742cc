// The one place that picks the vector level: once, at the start, from
// what the processor reports; never assumed from the build.
#include "platform/line_kernels.h"

#include "platform/line_kernel_levels.h"

namespace despacer {
namespace {

const LineKernels& kernels_at(VectorLevel level) {
  switch (level) {
#if defined(__x86_64__) && !defined(DESPACER_FORCE_SCALAR)
    case VectorLevel::avx512: return line_kernel_levels::avx512;
    case VectorLevel::avx2: return line_kernel_levels::avx2;
    case VectorLevel::sse2: return line_kernel_levels::sse2;
#endif
    default: return line_kernel_levels::portable;
  }
}

VectorLevel detected() {
#if defined(__x86_64__) && !defined(DESPACER_FORCE_SCALAR) && \
    (defined(__GNUC__) || defined(__clang__))
  __builtin_cpu_init();
  // The processor says which instructions it has and the system which
  // registers it saves: both are asked.
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi2") &&
      __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt")) {
    return VectorLevel::avx512;
  }
  // Every processor with AVX2 has LZCNT too.
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi")) return VectorLevel::avx2;
  return VectorLevel::sse2;
#else
  return VectorLevel::portable;
#endif
}

}  // namespace

VectorLevel best_vector_level() {
  static const VectorLevel best = detected();
  return best;
}

const LineKernels& kernel_choice::best() { return kernels_at(best_vector_level()); }

std::vector<VectorLevel> vector_levels_here() {
  std::vector<VectorLevel> levels;
  for (auto level : {VectorLevel::portable, VectorLevel::sse2, VectorLevel::avx2,
                     VectorLevel::avx512}) {
    if (level <= best_vector_level()) levels.push_back(level);
  }
  return levels;
}

const char* vector_level_name(VectorLevel level) {
  switch (level) {
    case VectorLevel::portable: return "portable";
    case VectorLevel::sse2: return "sse2";
    case VectorLevel::avx2: return "avx2";
    case VectorLevel::avx512: return "avx512";
  }
  return "unknown";
}

void use_vector_level(VectorLevel level) {
  kernel_choice::in_use = &kernels_at(level <= best_vector_level() ? level : best_vector_level());
}

}  // namespace despacer
