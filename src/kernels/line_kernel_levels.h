// The levels of the line work, one row each, from the portable one up:
// the one list the level is picked from and the tests walk. A level is
// one file (line_kernels_<name>.cpp, which defines its row with
// `DESPACER_KERNEL_LEVEL`) and one row here. The x86 levels are built
// where the compiler builds for x86-64, unless DESPACER_FORCE_SCALAR
// asks for the portable work alone.
#pragma once

#include "kernels/line_kernels.h"

#if defined(__x86_64__) && !defined(DESPACER_FORCE_SCALAR)
#define DESPACER_X86_KERNELS 1
#else
#define DESPACER_X86_KERNELS 0
#endif

#if DESPACER_X86_KERNELS
#define DESPACER_KERNEL_LEVELS(row) row(portable) row(sse2) row(ssse3) row(avx2) row(avx512)
#else
#define DESPACER_KERNEL_LEVELS(row) row(portable)
#endif

namespace despacer::line_kernel_levels {

#define DESPACER_DECLARE_KERNEL_LEVEL(name) extern const KernelLevel name;
DESPACER_KERNEL_LEVELS(DESPACER_DECLARE_KERNEL_LEVEL)
#undef DESPACER_DECLARE_KERNEL_LEVEL

}  // namespace despacer::line_kernel_levels

// A level's row, in its own file: its name, the kernel table made of
// its two line kernels (the run of whole lines is built on them there),
// and its instruction sets.
#define DESPACER_KERNEL_LEVEL(name, instruction_sets)                               \
  constinit const ::despacer::KernelLevel despacer::line_kernel_levels::name = {   \
      #name,                                                                        \
      ::despacer::line_kernel_parts::LevelKernels<                                  \
          ::despacer::line_kernel_parts::find_line_stop,                            \
          ::despacer::line_kernel_parts::copy_without_blanks>::table(),             \
      instruction_sets}

// The same for a level whose run of whole lines goes by masks, 64
// bytes at a time, from its `LineChunks` (line_kernel_parts.h:
// strip_lines_by_masks).
#define DESPACER_MASKED_KERNEL_LEVEL(name, instruction_sets)                        \
  constinit const ::despacer::KernelLevel despacer::line_kernel_levels::name = {   \
      #name,                                                                        \
      ::despacer::line_kernel_parts::MaskedLevelKernels<                            \
          ::despacer::line_kernel_parts::find_line_stop,                            \
          ::despacer::line_kernel_parts::copy_without_blanks,                       \
          ::despacer::line_kernel_parts::LineChunks>::table(),                      \
      instruction_sets}

// Everything of a level's file between the two, the shared parts of
// line_kernel_parts.h included, is built for the level's instruction
// sets (the same list its row names).
#define DESPACER_KERNEL_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define DESPACER_KERNEL_TARGET_BEGIN(instruction_sets) \
  DESPACER_KERNEL_PRAGMA(clang attribute push(__attribute__((target(instruction_sets))), apply_to = function))
#define DESPACER_KERNEL_TARGET_END() DESPACER_KERNEL_PRAGMA(clang attribute pop)
#else
#define DESPACER_KERNEL_TARGET_BEGIN(instruction_sets) \
  DESPACER_KERNEL_PRAGMA(GCC push_options) DESPACER_KERNEL_PRAGMA(GCC target(instruction_sets))
#define DESPACER_KERNEL_TARGET_END() DESPACER_KERNEL_PRAGMA(GCC pop_options)
#endif
