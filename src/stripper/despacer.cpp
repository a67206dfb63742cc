#include "stripper/despacer.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "services/error_numbers.h"
#include "stripper/blank_removal.h"
#include "stripper/statements.h"

namespace despacer {
namespace {

size_t cost(size_t length) { return TextStore::text_cost(length); }

// Taking out the byte at position p (from 1) of an n-byte text joins the
// part before it and the part after it: those two and their join are
// held beside the text at the peak.
size_t join_peak(size_t p, size_t n) { return cost(p - 1) + cost(n - p) + cost(n - 1); }

// Each blank taken from either end of an n-byte text leaves a copy one
// byte shorter beside it for a moment; the first copy is the largest.
size_t end_blank_peak(size_t n) { return cost(n - 1); }

constexpr std::string_view banner_title = "DESPACERR - l\x94scht alle Blanks aus Dateien.";
constexpr std::string_view banner_maker = "DESPACER-Projekt";
constexpr std::string_view banner_date = " vom 9. September 2004.";
constexpr std::string_view banner_see_also = "Siehe auch README.md";

// Command texts that ask for the usage or for the banner alone, where
// no file bears their name; "/?" on Windows, where no name holds a "?".
constexpr std::string_view help_switch = "--HELP";
constexpr std::string_view version_switch = "--VERSION";
#ifdef _WIN32
constexpr bool host_has_help_switch = true;
#else
constexpr bool host_has_help_switch = false;
#endif
constexpr std::string_view host_help_switch = "/?";

}  // namespace

Despacer::Despacer(Runtime& runtime, StrippingPaths paths)
    : rt_(runtime),
      paths_(paths),
      tail_(runtime.platform.process.command_tail()),
      version_(runtime.store),
      command_(runtime.store),
      input_name_(runtime.store),
      output_name_(runtime.store),
      line_(runtime.store) {}

void Despacer::run() {
  show_banner();
  form_command_text();
  if (check(statement::test_for_no_names), command_.empty()) show_usage();
  if (check(statement::test_for_host_help_switch),
      host_has_help_switch && command_.view() == host_help_switch) {
    show_usage();
  }
  split_names();
  prepare_files();
  strip_lines();
  report_summary();
}

void Despacer::show_usage() {
  check(statement::show_usage_line), rt_.console.print_line("DESPACER inputfile [outputfile]");
  check(statement::show_default_output_line),
      rt_.console.print_line("If no outputfile is given, output file name is DESPACER.DUM");
  check(statement::show_refusal_line),
      rt_.console.print_line("If outputfile exist, program is stopping (also if DESPACER.DUM). ");
  check(statement::end_after_usage), rt_.ends.end_run();
}

// A switch is a name that no file bears, looked for as the input is:
// where a file answers to it, it is the input as it always was.
void Despacer::answer_switch() {
  check(statement::test_for_switch);
  if (command_.view() == help_switch) show_usage();
  if (command_.view() == version_switch) check(statement::end_after_version), rt_.ends.end_run();
}

void Despacer::show_banner() {
  check(statement::set_version), version_.assign("1.0");
  check(statement::show_banner_title), rt_.console.print_line(banner_title);
  check(statement::show_banner_maker),
      rt_.console.print_line(
          Text(rt_.store, banner_maker).join(", Version ").join(version_).join(banner_date).view());
  check(statement::show_banner_see_also), rt_.console.print_line(banner_see_also);
}

void Despacer::form_command_text() {
  // The tail as the system hands it over: leading blanks skipped, cut at
  // the first CR or NUL, letters a to z upper-cased.
  check(statement::take_command_tail);
  std::string_view tail = tail_;
  const size_t first = tail.find_first_not_of(' ');
  tail.remove_prefix(first == std::string_view::npos ? tail.size() : first);
  tail = tail.substr(0, tail.find_first_of(std::string_view("\r\0", 2)));
  if (tail.size() > Text::max_length) rt_.ends.raise_error(error::illegal_function_call);
  command_ = Text(rt_.store, tail).upper();
  // The same steps on the bytes as typed keep them beside the command
  // text, position for position: a created file takes their letter case.
  typed_command_.assign(tail);
  remove_leading_blanks(typed_command_);
  remove_trailing_blanks(typed_command_);
  squeeze_blank_runs(typed_command_);

  check(statement::take_command_leading_blanks), take_leading_blanks(command_);
  check(statement::take_command_trailing_blanks), take_trailing_blanks(command_);
  check(statement::squeeze_command_blanks);
  if (const size_t p = command_.search("  "); p != 0) {
    // Of the removals of a doubled blank the first one is the largest.
    rt_.store.require_peak(join_peak(p, command_.length()));
    squeeze_blank_runs(command_.buffer());
    command_.settle();
  }
}

inline size_t Despacer::take_leading_blanks(Text& text) {
  std::string& bytes = text.buffer();
  if (bytes.empty() || static_cast<uint8_t>(bytes.front()) != blank) return 0;
  rt_.store.require_peak(end_blank_peak(bytes.size()));
  const size_t removed = remove_leading_blanks(bytes);
  text.settle();
  return removed;
}

inline size_t Despacer::take_trailing_blanks(Text& text) {
  std::string& bytes = text.buffer();
  if (bytes.empty() || static_cast<uint8_t>(bytes.back()) != blank) return 0;
  rt_.store.require_peak(end_blank_peak(bytes.size()));
  const size_t removed = remove_trailing_blanks(bytes);
  text.settle();
  return removed;
}

void Despacer::split_names() {
  check(statement::search_command_blank);
  const size_t blank_position = command_.search(" ");
  if (check(statement::test_command_blank), blank_position != 0) {
    check(statement::take_input_name), input_name_ = command_.left(blank_position - 1);
    check(statement::take_output_name), output_name_ = command_.mid(blank_position + 1);
    rt_.files.set_typed_names(std::string_view(typed_command_).substr(blank_position));
  } else {
    check(statement::take_whole_command_as_input), input_name_ = command_;
    check(statement::take_default_output_name), output_name_.assign(default_output_name);
  }
}

void Despacer::prepare_files() {
  TextFiles& files = rt_.files;
  Console& console = rt_.console;

  // The input is only looked at: a missing one is not created, and one
  // that may only be read is fine.
  check(statement::look_for_input);
  const bool present = files.open_input_if_present(1, input_name_);
  if (check(statement::test_input_missing_or_empty), !present || files.file_length(1) == 0) {
    check(statement::close_empty_input), files.close_files({1});
    if (!present) answer_switch();
    check(statement::refuse_input),
        console.print_line(Text(rt_.store, "The input file ")
                               .join(input_name_)
                               .join(" doesn\xEFt exist or is empty. STOP.")
                               .view());
    check(statement::stop_for_input), rt_.ends.stop_run();
  }
  // The check's own opening serves the run, so that a pipe given as the
  // input loses nothing; a device word was looked at as appending does.
  if (check(statement::test_input_open_for_reading), !files.is_open_for_input(1)) {
    check(statement::close_looked_at_input), files.close_files({1});
    check(statement::open_input), files.open_file("I", 1, input_name_);
  }

  check(statement::close_output_slot), files.close_files({2});
  if (check(statement::test_old_default_output),
      output_name_.upper() == default_output_name && files.file_exists(output_name_)) {
    check(statement::delete_old_default_output), files.delete_files(output_name_);
  }

  check(statement::look_at_output), files.open_file("A", 2, output_name_);
  if (check(statement::test_output_has_data), files.file_length(2) != 0) refuse_output();
  check(statement::close_looked_at_output), files.close_files({2});
  // Only the file the check measured, still empty, is opened: one put in
  // its place meanwhile, or written by another run since, is refused as
  // an output with data, and left as it is.
  if (check(statement::open_output), !files.open_output_as_measured(2, output_name_)) {
    refuse_output();
  }

  check(statement::show_stripping_line),
      console.print_line("Stripping all (!) blanks in the lines of file:");
  check(statement::show_input_name),
      console.print_line(Text(rt_.store, "Input:  ").join(input_name_).view());
  check(statement::show_output_name),
      console.print_line(Text(rt_.store, "Output: ").join(output_name_).view());
  check(statement::clear_counts),
      left_count_ = mid_count_ = right_count_ = empty_count_ = total_count_ = Count();
}

void Despacer::refuse_output() {
  check(statement::refuse_output),
      rt_.console.print_line(Text(rt_.store, "The output file ")
                                 .join(output_name_)
                                 .join(" exists. Please erase it before running DESPACER!")
                                 .view());
  check(statement::close_before_output_stop), rt_.files.close_files();
  check(statement::stop_for_output), rt_.ends.stop_run();
}

// Whether the removals of a line of `length` bytes, one by one as the
// step-by-step path makes them, all find their peak room free. Each
// holds at most twice the line's room beside it for a moment, and every
// one makes the line shorter: when three times its room is free, none
// can fail. Otherwise the test is made exactly (all_removals_fit), from
// the line's `counts()`.
template <typename Counts>
inline bool Despacer::removals_fit(size_t length, Counts counts) const {
  return rt_.store.fits(3 * cost(length)) || all_removals_fit(length, counts());
}

// The removals' peaks in turn: the leading blanks' (a copy one byte
// shorter beside the line), then with the line settled shorter the
// trailing blanks', then the first inner blank's. Exact, from where the
// blanks are: a line for which it holds cannot fail, and one for which
// it does not ends the run with 14 at the removal that finds no room.
bool Despacer::all_removals_fit(size_t length, const BlankCounts& blanks) const {
  const TextStore& store = rt_.store;
  size_t free = store.size() - store.used();
  if (blanks.leading > 0) {
    if (end_blank_peak(length) > free) return false;
    free += cost(length) - cost(length - blanks.leading);
    length -= blanks.leading;
  }
  if (blanks.trailing > 0) {
    if (end_blank_peak(length) > free) return false;
    free += cost(length) - cost(length - blanks.trailing);
    length -= blanks.trailing;
  }
  // An inner blank has bytes on both sides, so the peak of its removal
  // is the same wherever it lies: the first blank at 2 stands for any.
  return blanks.inner == 0 || join_peak(2, length) <= free;
}

// Whether every line of up to `length` bytes, wherever its blanks lie,
// is read and has its blanks removed one by one without running out of
// room, when `free` is the store's room with no line held and `held`
// the room of the line before the batch. The line before is kept while
// the new one is read: the first line of the batch is read beside
// `held`, every later one beside a line of the batch. Then the new line
// alone holds its room, beside its removals' peaks: the first blank
// from an end (end_blank_peak) and, with a byte on both sides, an inner
// one (join_peak, the same wherever it lies). Each removal leaves the
// line shorter, and every peak grows with the line, so the test at
// `length` stands for every shorter line and every order of removals.
bool Despacer::batch_lines_fit(size_t length, size_t free, size_t held) {
  if (held + cost(length) > free || 2 * cost(length) > free) return false;
  if (cost(length) + end_blank_peak(length) > free) return false;
  return length < 3 || cost(length) + join_peak(2, length) <= free;
}

// The longest line a batch takes: the longest for which batch_lines_fit
// holds (it holds for every shorter one too), below 32767 bytes. Mostly
// the inner blank's peak sets it, three lines' room and 6 bytes (tried
// first, and kept when the length after it fails); otherwise it is
// looked for by halves.
size_t Despacer::batch_longest() const {
  const TextStore& store = rt_.store;
  const size_t held = line_.charged();
  const size_t free = store.size() - store.used() + held;
  const size_t likely = std::min(free >= 6 ? (free - 6) / 3 : 0, Text::max_length - 1);
  if (batch_lines_fit(likely, free, held) &&
      (likely == Text::max_length - 1 || !batch_lines_fit(likely + 1, free, held))) {
    return likely;
  }
  size_t fits = 0;  // the longest length known to fit
  size_t fails = Text::max_length;  // a length known not to be taken
  while (fails - fits > 1) {
    const size_t middle = fits + (fails - fits) / 2;
    (batch_lines_fit(middle, free, held) ? fits : fails) = middle;
  }
  return fits;
}

// Whole ordinary lines at a time (TextFiles::strip_whole_lines): those
// that lie in the input buffer or the blocks read ahead past it and fit
// in the output buffer or the output's reserved gathering, each with
// its CR LF and no other stop byte, taken in one vector pass, their
// counts raised once for the batch. Both files, the line's text and its
// charge are left as the lines one at a time leave them, and nothing
// the user could see differs: no request waits (one that comes during
// the batch is taken at the next statement, at most one batch later);
// nothing goes to the disk but into room reserved for it, so a full
// disk or a size limit is met by the line after, one at a time; and
// each line of the batch is one whose reading and removals, one by one
// as the lines one at a time make them, cannot fail (batch_longest).
inline bool Despacer::take_batch() {
  if (paths_.level < StrippingLevel::batches || rt_.ends.request_pending()) return false;
  const size_t longest = batch_longest();
  const StrippedLines run = rt_.files.strip_whole_lines(1, 2, longest, paths_.batch_bytes);
  if (run.lines == 0) return false;
  total_count_.raise_by(run.lines);
  left_count_.raise_by(run.leading);
  mid_count_.raise_by(run.inner);
  right_count_.raise_by(run.trailing);
  empty_count_.raise_by(run.empty);
  line_.settle_as(run.last_kept);
  lines_taken_.in_batches += run.lines;
  return true;
}

void Despacer::strip_lines() {
  TextFiles& files = rt_.files;
  // The same check as everywhere, with the run's ends at hand.
  RunEnds& ends = rt_.ends;
  const auto check = [&ends](StatementId statement) { ends.statement_check(statement); };
  std::string& line = line_.buffer();
  // Room for the longest line and the vectors read past its end, taken
  // once: no line allocates (a line read into it clears and appends).
  line.reserve(Text::max_length + kernel_slack);

  const auto copy_stripped = line_kernels().copy_without_blanks;
  // Where a line goes without its blanks in one pass: the longest line
  // and the copy's write room, taken once. The line itself stays as it
  // was read until the pass is known to be its own.
  const auto spare = std::make_unique_for_overwrite<char[]>(Text::max_length + kernel_slack);
  // The counts of a line whose blanks went in one pass, each at its own
  // statement, as the removals one by one raise them.
  const auto count_blanks = [&](const BlankCounts& counts) {
    check(statement::take_leading_blanks), left_count_.raise_by(counts.leading);
    check(statement::take_trailing_blanks), right_count_.raise_by(counts.trailing);
    check(statement::take_inner_blanks), mid_count_.raise_by(counts.inner);
  };

  // Below the lines level no line goes in one pass.
  const bool one_pass = paths_.level >= StrippingLevel::lines;
  while (check(statement::test_end_of_input), files.at_end_of_file(1) == 0) {
    if (take_batch()) continue;
    check(statement::count_line), total_count_.raise();
    check(statement::read_line), files.read_line(1, line_);

    // A line no batch took (at the batches level one with an LF or a
    // NUL in it, or one that crosses the end of what is read ahead) goes
    // to the spare room without its blanks, and where the removals fit
    // (exactly, from where the blanks are) that copy is the line's.
    std::string_view kept;
    bool passed = false;
    if (one_pass) {
      const size_t size = line.size();
      const StrippedCopy stripped =
          copy_counts(size, copy_stripped(line.data(), size, spare.get()));
      if (removals_fit(size, [&stripped] { return stripped.counts; })) {
        passed = true;
        ++lines_taken_.in_one_pass;
        count_blanks(stripped.counts);
        line_.settle_as(stripped.kept);
        kept = {spare.get(), stripped.kept};
      }
    }
    if (!passed) {
      // One of the removals finds no room (or the level asks for them):
      // step by step, each with its peak check, so that the run ends at
      // the very removal, with the counts raised before it. Above the
      // removals level only a line that ends the run comes here.
      ++lines_taken_.by_removals;
      check(statement::take_leading_blanks), left_count_.raise_by(take_leading_blanks(line_));
      check(statement::take_trailing_blanks),
          right_count_.raise_by(take_trailing_blanks(line_));
      check(statement::take_inner_blanks);
      if (const size_t p = line_.search(" "); p != 0) {
        // Of the removals of inner blanks the first one is the largest.
        rt_.store.require_peak(join_peak(p, line.size()));
        mid_count_.raise_by(remove_inner_blanks(line, p - 1));
        line_.settle();
      }
      kept = line;
    }
    if (check(statement::test_line_empty), kept.empty()) {
      check(statement::count_empty_line), empty_count_.raise();
    } else {
      check(statement::write_line), files.write_line(2, kept);
    }
  }
}

void Despacer::report_summary() {
  Console& console = rt_.console;
  const auto shown = [this](const Count& count) {
    return Text(rt_.store, number_text(count.value())).mid(2);
  };
  check(statement::close_files), rt_.files.close_files();
  check(statement::show_statistics_title), console.print("Total/Left/Mid/Right/Empty=");
  check(statement::show_total_count), console.print(shown(total_count_).join("/").view());
  check(statement::show_left_count), console.print(shown(left_count_).join("/").view());
  check(statement::show_mid_count), console.print(shown(mid_count_).join("/").view());
  check(statement::show_right_count), console.print(shown(right_count_).join("/").view());
  check(statement::show_empty_count), console.print_line(shown(empty_count_).view());
  if (check(statement::test_default_output), output_name_ == default_output_name) {
    check(statement::warn_default_output),
        console.print_line("Warning: No second filename has been given. Output in DESPACER.DUM");
  }
  check(statement::end_normally), rt_.ends.end_run();
}

}  // namespace despacer
