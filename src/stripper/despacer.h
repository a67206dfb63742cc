// The blank stripper: banner and command line, the file checks, the
// stripping loop and the statistics, as one straight run that ends the
// process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "services/number_text.h"
#include "services/runtime.h"
#include "services/text.h"
#include "stripper/blank_removal.h"

namespace despacer {

inline constexpr std::string_view default_output_name = "DESPACER.DUM";

// How far the stripping loop goes for speed. The levels nest: each
// takes only the ways it names and those of the levels below it, and
// every level ends every run alike (the same output, console and
// status); the lower ones are the rule the higher ones are held to.
enum class StrippingLevel : uint8_t {
  // Every line alone, its blanks taken by the removals one by one, each
  // with its peak check in the text store.
  removals,
  // Every line alone, no batches: its blanks in one pass where none of
  // the removals could fail, otherwise as at `removals`.
  lines,
  // Whole ordinary lines in batches where they can go so, the rest as
  // at `lines`.
  batches,
};

// The level the program runs at, chosen when it is built
// (-DDESPACER_STRIPPING_LEVEL=batches|lines|removals; batches unless
// told): the default of every run, tests included, that names none.
#ifndef DESPACER_STRIPPING_LEVEL
#define DESPACER_STRIPPING_LEVEL batches
#endif
inline constexpr StrippingLevel built_stripping_level = StrippingLevel::DESPACER_STRIPPING_LEVEL;

// Which ways the stripping loop may take lines; tests choose the lower
// levels to hold the higher ones against them.
struct StrippingPaths {
  StrippingLevel level = built_stripping_level;
  // The most input bytes one batch takes (the buffers bound it anyway).
  size_t batch_bytes = SIZE_MAX;
};

// How many lines went each way, counted as the run goes.
struct LinesTaken {
  uint64_t in_batches = 0;
  // Alone, the blanks in one pass.
  uint64_t in_one_pass = 0;
  // Alone, by the removals one by one (a line that ends the run there
  // included).
  uint64_t by_removals = 0;
};

class Despacer {
 public:
  // The command tail is the one the runtime's process hands over.
  explicit Despacer(Runtime& runtime, StrippingPaths paths = {});

  [[noreturn]] void run();

  // How many lines went in batches (the rest went one at a time).
  uint64_t lines_in_batches() const { return lines_taken_.in_batches; }
  const LinesTaken& lines_taken() const { return lines_taken_; }

 private:
  // Every statement begins with this: the keyboard's requests are taken
  // here, and `statement` is what a report shows while it runs.
  void check(StatementId statement) { rt_.ends.statement_check(statement); }

  void show_banner();
  [[noreturn]] void show_usage();
  // The refusal of an output with data, and the programmed stop.
  [[noreturn]] void refuse_output();
  // Ends the run as a switch asks, when the command text is one.
  void answer_switch();
  void form_command_text();
  void split_names();
  void prepare_files();
  void strip_lines();
  // Takes the blanks off one end of a text; gives how many there were.
  size_t take_leading_blanks(Text& text);
  size_t take_trailing_blanks(Text& text);
  template <typename Counts>
  bool removals_fit(size_t length, Counts counts) const;
  bool all_removals_fit(size_t length, const BlankCounts& blanks) const;
  static bool batch_lines_fit(size_t length, size_t free, size_t held);
  size_t batch_longest() const;
  bool take_batch();
  [[noreturn]] void report_summary();

  Runtime& rt_;
  StrippingPaths paths_;
  std::string tail_;
  // The command text as typed, before upper-casing.
  std::string typed_command_;

  Text version_;
  Text command_;
  Text input_name_;
  Text output_name_;
  Text line_;
  Count left_count_;
  Count mid_count_;
  Count right_count_;
  Count empty_count_;
  Count total_count_;
  LinesTaken lines_taken_;
};

}  // namespace despacer
