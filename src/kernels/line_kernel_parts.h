// What the kernel files of line_kernels.h share: the tables that close
// up the kept bytes of 8 bytes, and the run of whole lines built on a
// level's two line kernels. Only the kernel files include it, each one
// after its standard headers and under its own instruction set: all of
// it is the file's own (an unnamed namespace), so that no function
// built for one level stands in for another's.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "kernels/line_kernels.h"

namespace despacer::line_kernel_parts {
namespace {

// How the kept bytes of a word move down over the blanks below them,
// for each pattern of blanks (bit k: byte k is one): in three steps of
// one, two and four bytes, each byte taking the steps that make up the
// number of blanks below it. No byte lands on one that has yet to move.
struct Packing {
  std::array<uint64_t, 3> moving{};
  uint64_t kept_bytes = 0;  // 0xFF in each byte that is not a blank
  uint64_t kept = 0;
};

constexpr std::array<Packing, 256> packings = [] {
  std::array<Packing, 256> table{};
  for (unsigned pattern = 0; pattern < 256; ++pattern) {
    Packing& packing = table[pattern];
    std::array<unsigned, 8> at{};
    std::array<unsigned, 8> below{};
    unsigned blanks = 0;
    for (unsigned k = 0; k < 8; ++k) {
      at[k] = k;
      below[k] = blanks;
      if ((pattern >> k) & 1) {
        ++blanks;
      } else {
        packing.kept_bytes |= uint64_t{0xFF} << (8 * k);
      }
    }
    for (unsigned step = 0; step < 3; ++step) {
      for (unsigned k = 0; k < 8; ++k) {
        if (((pattern >> k) & 1) || ((below[k] >> step) & 1) == 0) continue;
        packing.moving[step] |= uint64_t{0xFF} << (8 * at[k]);
        at[k] -= 1u << step;
      }
    }
    packing.kept = 8 - blanks;
  }
  return table;
}();

struct Packed {
  uint64_t bytes;  // the kept bytes, from the lowest byte up
  size_t count;
};

// The kept bytes of a word (lowest byte first) whose blanks are the
// bits of `pattern`.
inline Packed pack_pattern(uint64_t word, unsigned pattern) {
  const Packing& packing = packings[pattern];
  uint64_t packed = word & packing.kept_bytes;
  for (unsigned step = 0; step < 3; ++step) {
    const uint64_t moving = packed & packing.moving[step];
    packed = (packed ^ moving) | (moving >> (8u << step));
  }
  return {packed, packing.kept};
}

// For each pattern of blanks in 8 bytes, the positions of the kept
// bytes in order, as a byte shuffle (0x80: a zero); the same for the
// upper 8 of 16 bytes, each position plus 8.
struct Shuffles {
  std::array<uint64_t, 256> order{};
  std::array<uint64_t, 256> upper_order{};
  std::array<uint8_t, 256> kept{};
};
constexpr Shuffles shuffles = [] {
  Shuffles table;
  for (unsigned pattern = 0; pattern < 256; ++pattern) {
    uint64_t order = 0;
    unsigned out = 0;
    for (unsigned k = 0; k < 8; ++k) {
      if ((pattern >> k) & 1) continue;
      order |= uint64_t{k} << (8 * out++);
    }
    for (; out < 8; ++out) order |= uint64_t{0x80} << (8 * out);
    table.order[pattern] = order;
    table.upper_order[pattern] = order + 0x0808080808080808u;  // 0x80 stays a zero
    table.kept[pattern] = static_cast<uint8_t>(8 - std::popcount(pattern));
  }
  return table;
}();

// A line taken whole from a buffer is shorter than 2^32 bytes.
inline CopyEnds copy_ends(size_t first, size_t kept_end, size_t kept) {
  return {static_cast<uint32_t>(first), static_cast<uint32_t>(kept_end), kept};
}

// The run of whole ordinary lines, from a level's line-stop search on a
// disk file and its blank-free copy.
template <const uint8_t* (*find_stop)(const uint8_t*, const uint8_t*),
          CopyEnds (*copy)(const char*, size_t, char*)>
inline StrippedLines strip_lines_with(const char* from, const char* end, char* to,
                                      size_t longest, uint16_t* line_ends, size_t ends_base) {
  StrippedLines run;
  const char* line = from;
  while (line < end) {
    const auto* stop = reinterpret_cast<const char*>(
        find_stop(reinterpret_cast<const uint8_t*>(line), reinterpret_cast<const uint8_t*>(end)));
    if (end - stop < 2 || static_cast<uint8_t>(stop[0]) != carriage_return ||
        static_cast<uint8_t>(stop[1]) != line_feed) {
      break;
    }
    const auto length = static_cast<size_t>(stop - line);
    if (length > longest) break;
    const CopyEnds ends = copy(line, length, to + run.written);
    ++run.lines;
    run.longest = std::max(run.longest, length);
    run.last_kept = ends.kept;
    if (ends.kept == 0) {
      ++run.empty;
      run.leading += length;
    } else {
      run.leading += ends.first;
      run.trailing += length - ends.kept_end;
      run.inner += ends.kept_end - ends.first - ends.kept;
      to[run.written + ends.kept] = static_cast<char>(carriage_return);
      to[run.written + ends.kept + 1] = static_cast<char>(line_feed);
      run.written += ends.kept + 2;
      *line_ends++ = static_cast<uint16_t>(ends_base + run.written);
    }
    line = stop + 2;
  }
  run.taken = static_cast<size_t>(line - from);
  return run;
}

// A level's kernel table, made of its line-stop search and its
// blank-free copy: the run of whole lines is built on the two here, in
// the level's own file, under its instruction set.
template <const uint8_t* (*find_stop)(const uint8_t*, const uint8_t*, bool),
          CopyEnds (*copy)(const char*, size_t, char*)>
struct LevelKernels {
  static const uint8_t* find_disk_line_stop(const uint8_t* from, const uint8_t* end) {
    return find_stop(from, end, true);
  }
  static StrippedLines strip_lines(const char* from, const char* end, char* to, size_t longest,
                                   uint16_t* line_ends, size_t ends_base) {
    return strip_lines_with<find_disk_line_stop, copy>(from, end, to, longest, line_ends,
                                                       ends_base);
  }
  static constexpr LineKernels table() { return {find_stop, copy, strip_lines}; }
};

}  // namespace
}  // namespace despacer::line_kernel_parts
