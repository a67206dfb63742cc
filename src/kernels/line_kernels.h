// The byte work of every line, at each vector level the processor may
// have: finding where a line stops, copying a line without its blanks,
// and taking a run of whole ordinary lines at once. Each level is one
// source file giving the same kernels and one row of the levels
// (line_kernel_levels.h); the level is picked once, at the start, from
// what the processor reports (line_kernels.cpp is the only place that
// asks), and a build with DESPACER_FORCE_SCALAR has the portable one
// alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "kernels/line_bytes.h"

namespace despacer {

// The kernels' slack: how far they may read past the end of the bytes
// they are given (what lies there counts for nothing), and write past
// the end of what they write. Every buffer a kernel reads or writes
// keeps this much room past its bytes.
inline constexpr size_t kernel_slack = 32;

// How many bytes a pass of the run of whole lines by masks looks ahead
// at most (then on to the next line end) before it takes them: few
// enough to be read again from the first caches.
inline constexpr size_t masked_pass_bytes = 16384;

// What one copy without blanks finds, small enough to come back in two
// registers: where the first kept byte was (the length when there was
// none), one past the last, and how many bytes were kept.
struct CopyEnds {
  uint32_t first = 0;
  uint32_t kept_end = 0;
  size_t kept = 0;
};

// What a run of whole ordinary lines gave: each line CR LF ended, none
// holding a NUL, 0x1A, LF or CR, none longer than the limit asked for.
struct StrippedLines {
  size_t taken = 0;    // input bytes, whole lines with their CR LF
  size_t written = 0;  // output bytes, each kept line with CR LF
  uint64_t lines = 0;
  uint64_t empty = 0;  // lines of blanks only, or nothing, not written
  uint64_t leading = 0;
  uint64_t inner = 0;
  uint64_t trailing = 0;
  size_t longest = 0;  // the longest line taken, CR LF not counted
  size_t last_kept = 0;  // the bytes kept of the last line taken
};

struct LineKernels {
  // The first byte in [from, end) that stops a line (CR, LF, NUL, and on
  // a disk file 0x1A), or `end`.
  const uint8_t* (*find_line_stop)(const uint8_t* from, const uint8_t* end, bool disk_file);
  // Copies [from, from + length) but its blanks (0x20) to `to`, which is
  // either `from` itself (then every store lands at or before the bytes
  // it was read from, after they were read) or clear of the bytes read.
  CopyEnds (*copy_without_blanks)(const char* from, size_t length, char* to);
  // Takes the whole ordinary lines at the start of the disk file bytes
  // [from, end), at most `longest` bytes each, and writes each one left
  // that is not empty without its blanks, with CR LF, to `to`, which
  // has room for end - from bytes (and the write room past them); puts
  // where each written line ends, plus `ends_base`, in `line_ends`
  // (room for one per 2 bytes of [from, end)). Stops before the first
  // line that is not whole in the bytes, not CR LF ended, longer than
  // `longest`, or that holds any other stop byte.
  StrippedLines (*strip_lines)(const char* from, const char* end, char* to, size_t longest,
                               uint16_t* line_ends, size_t ends_base);
};

// One level of the line work: its name, its kernels, and the
// instruction sets its file is built for (empty: none past the
// processor's baseline), which are its own test of the processor.
struct KernelLevel {
  const char* name;
  LineKernels kernels;
  const char* instruction_sets;
};

namespace kernel_choice {
const LineKernels& best();
// Read for every line: a plain pointer, set before the run's first line
// (tests set it between runs).
inline const LineKernels* in_use = &best();
}  // namespace kernel_choice

// The kernels in use: the best level's, unless a test chose another.
inline const LineKernels& line_kernels() { return *kernel_choice::in_use; }

// Every level the build knows, from the portable one up.
std::span<const KernelLevel* const> kernel_levels();
// Whether this processor (and its system, which saves the registers)
// has every instruction set the level names.
bool processor_has(const KernelLevel& level);
// The levels this processor has: the first of kernel_levels(), up to
// the first one it lacks, so that each level here has every level below
// it here too.
std::span<const KernelLevel* const> kernel_levels_here();
// The last of them: the level the program runs at.
const KernelLevel& best_kernel_level();
// For tests, the fuzz targets and the bench: runs the line work at
// `level` (at most the best one), so that every level is checked
// against the portable one; and the level in use.
void use_kernel_level(const KernelLevel& level);
const KernelLevel& kernel_level_in_use();

}  // namespace despacer
