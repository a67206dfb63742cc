// The one place that picks the level of the line work: once, at the
// start, from what the processor reports; never assumed from the build.
#include "kernels/line_kernels.h"

#include <array>
#include <string_view>

#include "kernels/line_kernel_levels.h"

namespace despacer {
namespace {

#define DESPACER_KERNEL_LEVEL_ROW(name) &line_kernel_levels::name,
constexpr std::array levels = {DESPACER_KERNEL_LEVELS(DESPACER_KERNEL_LEVEL_ROW)};
#undef DESPACER_KERNEL_LEVEL_ROW

// Whether the processor has one instruction set, by the compiler's name
// for it; a name not known here is taken for one it lacks.
bool processor_has_set([[maybe_unused]] std::string_view name) {
#if DESPACER_X86_KERNELS && (defined(__GNUC__) || defined(__clang__))
  __builtin_cpu_init();
  // Each one asks the processor, and for the vector registers also the
  // system, which must save them.
  if (name == "sse2") return __builtin_cpu_supports("sse2");
  if (name == "ssse3") return __builtin_cpu_supports("ssse3");
  if (name == "popcnt") return __builtin_cpu_supports("popcnt");
  if (name == "bmi") return __builtin_cpu_supports("bmi");
  if (name == "bmi2") return __builtin_cpu_supports("bmi2");
  if (name == "avx2") return __builtin_cpu_supports("avx2");
  if (name == "avx512f") return __builtin_cpu_supports("avx512f");
  if (name == "avx512bw") return __builtin_cpu_supports("avx512bw");
  if (name == "avx512vl") return __builtin_cpu_supports("avx512vl");
  if (name == "avx512vbmi2") return __builtin_cpu_supports("avx512vbmi2");
  // Not every compiler can ask for LZCNT; every processor with AVX2 has it.
  if (name == "lzcnt") return __builtin_cpu_supports("avx2");
#endif
  return false;
}

size_t count_here() {
  size_t here = 0;
  while (here < levels.size() && processor_has(*levels[here])) ++here;
  return here;
}

}  // namespace

bool processor_has(const KernelLevel& level) {
  std::string_view sets = level.instruction_sets;
  while (!sets.empty()) {
    const size_t comma = sets.find(',');
    if (!processor_has_set(sets.substr(0, comma))) return false;
    sets.remove_prefix(comma == std::string_view::npos ? sets.size() : comma + 1);
  }
  return true;
}

std::span<const KernelLevel* const> kernel_levels() { return levels; }

std::span<const KernelLevel* const> kernel_levels_here() {
  // The portable level needs nothing, so one at least.
  static const size_t here = count_here();
  return kernel_levels().first(here);
}

const KernelLevel& best_kernel_level() { return *kernel_levels_here().back(); }

const LineKernels& kernel_choice::best() { return best_kernel_level().kernels; }

void use_kernel_level(const KernelLevel& level) {
  for (const KernelLevel* here : kernel_levels_here()) {
    if (here == &level) {
      kernel_choice::in_use = &level.kernels;
      return;
    }
  }
  kernel_choice::in_use = &best_kernel_level().kernels;
}

const KernelLevel& kernel_level_in_use() {
  for (const KernelLevel* level : kernel_levels()) {
    if (&level->kernels == kernel_choice::in_use) return *level;
  }
  return best_kernel_level();
}

}  // namespace despacer
