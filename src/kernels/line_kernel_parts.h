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
#include <type_traits>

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
// With `shortest`, it stops too before a line shorter than that, after
// the first.
template <const uint8_t* (*find_stop)(const uint8_t*, const uint8_t*),
          CopyEnds (*copy)(const char*, size_t, char*)>
inline StrippedLines strip_lines_with(const char* from, const char* end, char* to,
                                      size_t longest, uint16_t* line_ends, size_t ends_base,
                                      size_t shortest = 0) {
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
    if (length > longest || (length < shortest && run.lines != 0)) break;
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

// The run of whole ordinary lines 64 bytes at a time, as bit masks
// (bit k: byte k of the 64), from a level's `Chunks`:
//  - `Chunks::load(at, count)` gives the bytes [at, at + count), count
//    1 to 64, and the masks of their blanks, CRs, LFs and other stop
//    bytes (NUL, 0x1A); the bits from `count` up count for nothing;
//  - `Chunks::put_kept(to, chunk, keep)` puts the bytes of the chunk
//    whose bits are set in `keep`, in order, at `to`, writes at most 32
//    bytes past them, and gives the end of them;
//  - `Chunks::bits_below(bits, count)`, where the level has it, gives
//    the bits of `bits` below bit `count` (0 to 64) in one instruction.
// Each pass goes first over the lines ahead for what stops the run (a
// stop byte other than CR LF, a line longer than the limit, the end of
// the bytes), so that only lines that are taken are written; then over
// those lines for the kept bytes and the counts. A line's own work
// (its end in the output, its trailing blanks) is done only where it
// ends, and only for a line that is written.
inline uint64_t low_bits(size_t count) {
  return count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
}

template <class Chunks>
inline uint64_t bits_below(uint64_t bits, size_t count) {
  if constexpr (requires { Chunks::bits_below(bits, count); }) {
    return Chunks::bits_below(bits, count);
  } else {
    return bits & low_bits(count);
  }
}

// How many bytes a pass looks ahead at most (line_kernels.h).
inline constexpr size_t pass_bytes = masked_pass_bytes;

// A line at least this long goes by the level's line-by-line work,
// which takes its bytes with fewer instructions than the masks.
inline constexpr size_t long_line = 256;

// The chunks of one pass at most, and one past them: a pass ends at the
// first line end from pass_bytes on, or where a line reaches long_line.
inline constexpr size_t pass_chunks = (pass_bytes + long_line) / 64 + 2;

struct LinesAhead {
  size_t good_end;  // past the CR LF of the last line taken
  uint64_t lines;   // the lines taken
  bool stopped;     // nothing is taken past it
  bool long_next;   // the line at good_end is long
};

// The LFs of 64 bytes and the bytes there that stop a run of lines;
// and whether the last of them is a CR, which the next 64 test.
struct LineEnds {
  uint64_t lf;
  uint64_t stops;
  uint64_t cr_last = 0;
};

// A level's `Chunks::line_ends_at`, where it has one, finds them from
// the byte before the 64 on, which does the work of a CR mask; it
// gives no `cr_last`.
template <class Chunks>
inline constexpr bool finds_line_ends_from_the_byte_before =
    requires(const char* at) { Chunks::line_ends_at(at); };

template <class Chunks>
inline LineEnds line_ends_at(const char* at, uint64_t cr_before) {
  if constexpr (finds_line_ends_from_the_byte_before<Chunks>) {
    return Chunks::line_ends_at(at);
  } else {
    const auto chunk = Chunks::load(at, 64);
    return {chunk.lf, chunk.other | (chunk.lf ^ ((chunk.cr << 1) | cr_before)), chunk.cr >> 63};
  }
}

// Where the short way of the look ahead stopped: the first chunk it
// left to the long way, and what it took before it.
struct ShortWay {
  const char* at;
  uint64_t* line_feeds;
  const char* line_start;
  uint64_t lines;
  uint64_t cr_before;
};

// The look ahead's short way: whole chunks from `way.at` up to `end`
// (the last may start before it), each with a line end, no stop, and
// no line in it that may be longer than `longest`, the longest so far.
template <class Chunks>
[[gnu::noinline]] void short_way(ShortWay& way, const char* end, size_t longest) {
  const char* at = way.at;
  uint64_t* line_feeds = way.line_feeds;
  uint64_t lines = way.lines;
  uint64_t cr_before = way.cr_before;
  // A chunk whose first line end lies past `reach` ends a line longer
  // than the longest there; one whose first and last line ends lie more
  // than `span` apart may hold one between them.
  const size_t beyond = longest + 2;
  const char* reach = way.line_start + beyond - 1;
  const size_t span = longest + 2;
  // From 62 on, no line between two line ends of a chunk can be longer.
  const auto go = [&](auto any_span) {
    for (; at < end; at += 64) {
      const LineEnds found = line_ends_at<Chunks>(at, cr_before);
      const uint64_t ends = found.lf;
      if (found.stops != 0 || ends == 0) break;
      const auto first = static_cast<size_t>(std::countr_zero(ends));
      const auto last = 63 - static_cast<size_t>(std::countl_zero(ends));
      if (at + first > reach || (!any_span && last - first > span)) break;
      lines += static_cast<uint64_t>(std::popcount(ends));
      *line_feeds++ = ends;
      reach = at + last + beyond;
      cr_before = found.cr_last;
    }
  };
  if (longest >= 62) {
    go(std::true_type{});
  } else {
    go(std::false_type{});
  }
  if constexpr (finds_line_ends_from_the_byte_before<Chunks>) {
    if (at != way.at) cr_before = static_cast<uint8_t>(at[-1]) == carriage_return ? 1 : 0;
  }
  way.at = at;
  way.line_feeds = line_feeds;
  way.line_start = reach - (beyond - 1);
  way.lines = lines;
  way.cr_before = cr_before;
}

// Raises `longest`, the longest line taken so far, with the lines it
// takes, each at most `limit` long. Each line's length is taken only
// where a line in the chunk may be longer than the longest so far: the
// first that ends in it, which began before it, or one between its
// first LF and its last; the others are within the limit too. Puts the
// LFs of the lines taken in each chunk in `line_feeds`, and none in the
// one after the last. The chunks before the last are whole: their
// bytes are read without a test.
template <class Chunks>
[[gnu::noinline]] LinesAhead lines_ahead(const char* from, size_t start, size_t size,
                                         size_t limit, size_t& longest_taken,
                                         uint64_t* line_feeds) {
  size_t longest = longest_taken;  // in a register, not behind the stores
  size_t line_start = start;       // past the CR LF of the last line taken
  uint64_t lines = 0;
  uint64_t cr_before = 0;  // the last byte before the chunk is a CR
  enum Next { go_on, stop_run, end_pass, long_next };
  const auto look = [&](size_t at, auto whole) {
    const size_t count = whole ? 64 : std::min<size_t>(64, size - at);
    const auto chunk = Chunks::load(from + at, count);
    // Every LF must follow a CR and every CR have an LF after it; the
    // byte past the end stops the run too.
    uint64_t stops =
        bits_below<Chunks>(chunk.other | (chunk.lf ^ ((chunk.cr << 1) | cr_before)), count);
    if (count < 64) stops |= uint64_t{1} << count;
    uint64_t ends = bits_below<Chunks>(chunk.lf, count);
    if (stops != 0) ends = bits_below<Chunks>(ends, static_cast<size_t>(std::countr_zero(stops)));
    if (ends != 0) {
      const auto first = static_cast<size_t>(std::countr_zero(ends));
      const auto last = 63 - static_cast<size_t>(std::countl_zero(ends));
      if (at + first > line_start + longest + 1 || (longest < 62 && last - first > longest + 2)) {
        for (uint64_t each = ends; each != 0; each &= each - 1) {
          const size_t lf_at = at + static_cast<size_t>(std::countr_zero(each));
          const size_t length = lf_at - 1 - line_start;
          if (length > limit) {
            ends = bits_below<Chunks>(ends, lf_at - at);
            stops = 1;
            break;
          }
          longest = std::max(longest, length);
          line_start = lf_at + 1;
        }
      } else {
        line_start = at + last + 1;
      }
    }
    lines += static_cast<uint64_t>(std::popcount(ends));
    line_feeds[(at - start) / 64] = ends;
    line_feeds[(at - start) / 64 + 1] = 0;
    if (stops != 0) return stop_run;
    cr_before = chunk.cr >> 63;
    // (A line that ends here leaves less than 64 bytes of the next.)
    if (ends == 0) return at + 64 - line_start >= long_line ? long_next : go_on;
    return at + 64 - start >= pass_bytes ? end_pass : go_on;
  };
  Next next = stop_run;  // the end of the bytes stops the run too
  if (start < size) {
    // Whole chunks that end before the pass's bytes and the bytes do,
    // each with a line end, no stop, and no line in it that may be
    // longer than the longest so far, go by the short way; every other
    // chunk by `look`.
    const size_t short_way_end = std::min(size, start + pass_bytes);
    size_t at = start;
    for (;;) {
      // (The short way may read the byte before its first chunk; and it
      // is not tried again after a chunk without a line end, where a
      // line may grow long.)
      if (at + 64 < short_way_end && at != 0 && line_start + 64 > at) {
        ShortWay way{from + at, line_feeds + (at - start) / 64, from + line_start, lines,
                     cr_before};
        short_way<Chunks>(way, from + short_way_end - 64, longest);
        at = static_cast<size_t>(way.at - from);
        line_start = static_cast<size_t>(way.line_start - from);
        lines = way.lines;
        cr_before = way.cr_before;
      }
      if (size - at > 64) {
        next = look(at, std::true_type{});
        if (next != go_on) break;
        at += 64;
        continue;
      }
      next = look(at, std::false_type{});
      if (next == go_on) next = stop_run;
      break;
    }
  }
  longest_taken = longest;
  return {line_start, lines, next == stop_run, next == long_next};
}

struct MaskedRun {
  size_t written = 0;
  uint64_t lines = 0;
  uint64_t empty = 0;
  uint64_t blanks = 0;
  uint64_t leading = 0;
  uint64_t trailing = 0;
  size_t longest = 0;
  uint64_t last_empty = 0;
  uint16_t* line_ends = nullptr;
};

// The `lines` lines of [start, stop), every one CR LF ended and taken.
//  - Leading blanks: from each line start through the blanks after it,
//    by one carry through each run of blanks that begins a line (a
//    line of blanks only is all leading).
//  - A line is empty where its CR follows a line start or a leading
//    blank; its CR LF is dropped with its blanks.
//  - Trailing blanks: at each CR, the run of the other blanks before it.
//  - The LFs are the look ahead's, `line_feeds`; each CR is the byte
//    before an LF.
// The chunks before the last are whole.
template <class Chunks>
[[gnu::noinline]] void strip_taken_lines(const char* from, size_t start, size_t stop, uint64_t lines,
                              char* to, MaskedRun& run, size_t ends_base,
                              const uint64_t* line_feeds) {
  // The counts in registers; the blanks and the empty lines follow at
  // the end.
  char* out = to + run.written;
  // The trailing blanks in the lower 32 bits, the leading ones above
  // them: a pass holds far fewer than 2^32 bytes.
  uint64_t counts = 0;
  uint16_t* line_ends = run.line_ends;
  // A written line's end, as the 16 bits it is kept in: the address of
  // its CR in the output plus this.
  const auto end_offset = static_cast<uint16_t>(ends_base + 2 - reinterpret_cast<uintptr_t>(to));
  // Bit 0 starts a line, or the leading blanks go on into it.
  uint64_t start_before = 1;
  uint64_t dropped_before = 0;     // bit 0 is the LF of an empty line
  size_t trailing_before = 0;      // the run of other blanks up to bit 0
  const char* at = from + start;
  const uint64_t* line_feed_at = line_feeds;
  const auto take = [&](auto whole, size_t count) {
    const uint64_t within = whole ? ~uint64_t{0} : bits_below<Chunks>(~uint64_t{0}, count);
    const auto chunk = Chunks::load(at, whole ? 64 : count);
    const uint64_t blanks = whole ? chunk.blank : chunk.blank & within;
    const uint64_t lfs = line_feed_at[0];
    const uint64_t crs = (lfs >> 1) | (line_feed_at[1] << 63);
    ++line_feed_at;
    const uint64_t line_starts = (lfs << 1) | start_before;
    const uint64_t carried = blanks + (line_starts & blanks);
    const uint64_t leading = blanks & ~carried;
    counts += static_cast<uint64_t>(std::popcount(leading)) << 32;
    const uint64_t all_blank_before = line_starts | (leading << 1);
    start_before = (lfs >> 63) | static_cast<uint64_t>(carried < blanks);
    const uint64_t empty_crs = crs & all_blank_before;
    const uint64_t keep = within & ~(blanks | empty_crs | (empty_crs << 1) | dropped_before);
    char* const kept_end = Chunks::put_kept(out, chunk, keep);
    const uint64_t others = blanks & ~leading;  // blanks with a kept byte before them
    const auto end_base = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(out) + end_offset);
    const uint64_t not_others = ~others;
    for (uint64_t each = crs & ~empty_crs; each != 0; each &= each - 1) {
      const auto p = static_cast<size_t>(std::countr_zero(each));
      const uint64_t below = bits_below<Chunks>(not_others, p);
      size_t trailing = p + static_cast<size_t>(std::countl_zero(below)) - 64;
      if (below == 0) trailing += trailing_before;
      counts += trailing;
      const auto kept_before_cr = static_cast<size_t>(std::popcount(bits_below<Chunks>(keep, p)));
      *line_ends++ = static_cast<uint16_t>(end_base + kept_before_cr);
    }
    out = kept_end;
    dropped_before = empty_crs >> 63;
    const auto top = static_cast<size_t>(std::countl_zero(not_others));
    trailing_before = top == 64 ? trailing_before + 64 : top;
    // The last line is empty where its LF, the pass's last byte, is
    // dropped.
    if (!whole) run.last_empty = ((keep >> (count - 1)) & 1) ^ 1;
  };
  // The chunks before the last are whole.
  for (const char* const whole_end = at + (stop - start - 1) / 64 * 64; at != whole_end; at += 64) {
    take(std::true_type{}, 64);
  }
  take(std::false_type{}, static_cast<size_t>(from + stop - at));
  const size_t written = static_cast<size_t>(out - to);
  // Each line's bytes are its kept bytes, its blanks and its CR LF; the
  // kept lines' kept bytes and CR LF went out.
  const auto written_lines = static_cast<uint64_t>(line_ends - run.line_ends);
  const uint64_t empty = lines - written_lines;
  run.lines += lines;
  run.blanks += (stop - start) - (written - run.written) - 2 * empty;
  run.empty += empty;
  run.leading += counts >> 32;
  run.trailing += counts & 0xFFFFFFFFu;
  run.written = written;
  run.line_ends = line_ends;
}

// Long lines (long_line bytes and more) go by the level's line-by-line
// run, `by_lines`; the others by masks.
template <class Chunks, StrippedLines (*by_lines)(const char*, const char*, char*, size_t,
                                                   uint16_t*, size_t, size_t)>
inline StrippedLines strip_lines_by_masks(const char* from, const char* end, char* to,
                                          size_t longest, uint16_t* line_ends, size_t ends_base) {
  const auto size = static_cast<size_t>(end - from);
  MaskedRun run;
  run.line_ends = line_ends;
  size_t taken = 0;
  uint64_t line_feeds[pass_chunks];
  for (;;) {
    const LinesAhead ahead =
        lines_ahead<Chunks>(from, taken, size, longest, run.longest, line_feeds);
    if (ahead.good_end > taken) {
      strip_taken_lines<Chunks>(from, taken, ahead.good_end, ahead.lines, to, run, ends_base,
                                line_feeds);
    }
    taken = ahead.good_end;
    if (ahead.stopped) break;
    if (ahead.long_next) {
      const StrippedLines lines = by_lines(from + taken, end, to + run.written, longest,
                                           run.line_ends, ends_base + run.written, long_line);
      if (lines.lines == 0) break;
      taken += lines.taken;
      run.written += lines.written;
      run.lines += lines.lines;
      run.empty += lines.empty;
      run.blanks += lines.leading + lines.inner + lines.trailing;
      run.leading += lines.leading;
      run.trailing += lines.trailing;
      run.longest = std::max(run.longest, lines.longest);
      run.last_empty = lines.last_kept == 0 ? 1 : 0;
      run.line_ends += lines.lines - lines.empty;
    }
  }
  StrippedLines lines;
  lines.taken = taken;
  lines.written = run.written;
  lines.lines = run.lines;
  lines.empty = run.empty;
  lines.leading = run.leading;
  lines.trailing = run.trailing;
  lines.inner = run.blanks - run.leading - run.trailing;
  lines.longest = run.longest;
  // The last line's kept bytes: between the ends of the last two lines
  // written (each end is taken as the 16 bits it is kept in).
  const uint64_t written_lines = run.lines - run.empty;
  if (run.lines != 0 && run.last_empty == 0) {
    const uint16_t before =
        written_lines >= 2 ? run.line_ends[-2] : static_cast<uint16_t>(ends_base);
    lines.last_kept = static_cast<uint16_t>(run.line_ends[-1] - before - 2);
  }
  return lines;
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

// The same, with the run of whole lines 64 bytes at a time by masks
// from the level's `Chunks`.
template <const uint8_t* (*find_stop)(const uint8_t*, const uint8_t*, bool),
          CopyEnds (*copy)(const char*, size_t, char*), class Chunks>
struct MaskedLevelKernels {
  static const uint8_t* find_disk_line_stop(const uint8_t* from, const uint8_t* end) {
    return find_stop(from, end, true);
  }
  static StrippedLines long_lines(const char* from, const char* end, char* to, size_t longest,
                                  uint16_t* line_ends, size_t ends_base, size_t shortest) {
    return strip_lines_with<find_disk_line_stop, copy>(from, end, to, longest, line_ends,
                                                       ends_base, shortest);
  }
  static constexpr LineKernels table() {
    return {find_stop, copy, strip_lines_by_masks<Chunks, long_lines>};
  }
};

}  // namespace
}  // namespace despacer::line_kernel_parts
