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

// Which ways the stripping loop may take lines; tests choose the slower
// ones to hold the usual ones against them.
struct StrippingPaths {
  // Every line by the removals one by one, each with its peak check.
  bool step_by_step_only = false;
  // Every line by the per-line path: no batches of whole lines.
  bool lines_one_at_a_time = false;
  // The most input bytes one batch takes (the buffers bound it anyway).
  size_t batch_bytes = SIZE_MAX;
};

class Despacer {
 public:
  // The command tail is the one the runtime's process hands over.
  explicit Despacer(Runtime& runtime, StrippingPaths paths = {});

  [[noreturn]] void run();

  // How many lines went in batches (the rest went one at a time).
  uint64_t lines_in_batches() const { return lines_in_batches_; }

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
  uint64_t lines_in_batches_ = 0;
};

}  // namespace despacer
