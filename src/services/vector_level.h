// Which vector instructions the line work uses: the plain word-at-a-time
// path on every processor, SSE2 on every x86-64, AVX2 where the
// processor has it. Chosen once, from what the processor says, never
// assumed; a build with DESPACER_FORCE_SCALAR takes the plain path.
#pragma once

#include <cstdint>

namespace despacer {

enum class VectorLevel : uint8_t { scalar, sse2, avx2 };

// The best level this processor has (scalar in a forced-scalar build).
VectorLevel best_vector_level();

namespace vector_choice {
// Read for every line: a plain variable, set before the run's first
// line (tests set it between runs).
inline VectorLevel in_use = best_vector_level();
}  // namespace vector_choice

// The level in use: the best one, unless a test chose another.
inline VectorLevel vector_level() { return vector_choice::in_use; }
// For tests: runs the line work at `level` (at most the best one), so
// that every path is checked against the plain one on this machine.
void use_vector_level(VectorLevel level);

}  // namespace despacer
