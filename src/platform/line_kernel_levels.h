// Each level's kernels, for the one place that picks the level; a level
// the build does not know is absent.
#pragma once

#include "platform/line_kernels.h"

namespace despacer::line_kernel_levels {

extern const LineKernels portable;
#if defined(__x86_64__) && !defined(DESPACER_FORCE_SCALAR)
extern const LineKernels sse2;
extern const LineKernels avx2;
extern const LineKernels avx512;
#endif

}  // namespace despacer::line_kernel_levels
