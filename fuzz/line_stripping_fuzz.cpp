// Arbitrary bytes as the input of a whole run on the in-memory
// platform, with a limited disk and one injected DOS answer: the output
// is what a plain reading of the line rules gives, or, when the run
// ends with an error, a prefix of it; and the run ends as it ends at
// the lower levels (lines one at a time, removals one by one) and at
// the kernel levels the processor has; and the run of whole lines of
// each kernel level here on the bytes is the portable level's.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_platform.h"
#include "kernels/line_kernels.h"
#include "support/plain_line_rules.h"

namespace {

// The line rules as the tests read them plainly (plain_line_rules.h).
// Each line loses its blanks and is kept with CR LF unless that leaves
// it empty. A line of more than 32766 bytes ends the run: `complete` is
// then false, and the output is that of the lines before it.
struct Expected {
  std::string output;
  bool complete = true;
  size_t longest_line = 0;
};

Expected strip_plainly(std::string_view input) {
  Expected expected;
  for (const std::string& line : despacer::testing::plain_lines(input)) {
    if (line.size() > 32766) {
      expected.complete = false;
      break;
    }
    expected.longest_line = std::max(expected.longest_line, line.size());
    std::string stripped;
    for (const char c : line) {
      if (c != ' ') stripped += c;
    }
    if (!stripped.empty()) expected.output += stripped + "\r\n";
  }
  return expected;
}

// The run of whole lines (line_kernels.h: strip_lines) of every level
// here on the input's bytes, at the limit `longest`, against the
// portable level's: the same bytes, counts and line ends.
void check_runs_at_every_level(std::string_view input, size_t longest) {
  using namespace despacer;
  std::string from(input);
  from.append(kernel_slack, 'x');
  const auto run_at = [&](const KernelLevel& level, std::string& out, std::vector<uint16_t>& ends) {
    out.assign(input.size() + kernel_slack, '#');
    ends.assign(input.size() / 2 + 1, 0);
    const StrippedLines run = level.kernels.strip_lines(
        from.data(), from.data() + input.size(), out.data(), longest, ends.data(), 3);
    out.resize(run.written);
    ends.resize(run.lines - run.empty);
    return run;
  };
  std::string want_out, got_out;
  std::vector<uint16_t> want_ends, got_ends;
  const StrippedLines want = run_at(*kernel_levels()[0], want_out, want_ends);
  for (const KernelLevel* level : kernel_levels_here()) {
    const StrippedLines got = run_at(*level, got_out, got_ends);
    if (got.taken != want.taken || got.written != want.written || got.lines != want.lines ||
        got.empty != want.empty || got.leading != want.leading || got.inner != want.inner ||
        got.trailing != want.trailing || got.longest != want.longest ||
        got.last_kept != want.last_kept || got_out != want_out || got_ends != want_ends) {
      fuzzing::broken("a kernel level's run of whole lines differs from the portable one's");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace despacer;
  fuzzing::Bytes bytes(data, size);
  const uint8_t fault = bytes.take();
  const uint8_t skip = bytes.take();
  const uint8_t answer = bytes.take();
  const uint8_t space = bytes.take();
  const std::string input(bytes.rest());

  // The same files and faults for each run.
  testing::RunSetting setting = fuzzing::working_folder();
  // A disk that runs full somewhere, in steps of 64 bytes.
  if ((space & 0x80) != 0) setting.free_space = static_cast<uint64_t>(space & 0x7F) * 64;
  // One call of the kind chosen answers a DOS error or a critical notice.
  if ((fault & 0x80) != 0) {
    setting.prepare = [fault, skip, answer](testing::TestPlatform& host) {
      const auto call = static_cast<MemoryFileSystem::Call>((fault & 0x7F) % 11);
      const DosAnswer injected =
          (answer & 0x80) != 0
              ? DosAnswer::critical(static_cast<CriticalNotice>(1 + (answer & 0x7F) % 10))
              : DosAnswer::error(static_cast<uint16_t>(1 + (answer & 0x7F) % 40));
      host.files.inject(call, injected, (answer & 0x40) != 0 ? 32 : 5, skip % 16);
    };
  }
  testing::TestPlatform host;
  testing::set_up(host, input, setting);
  const testing::WholeRun run = testing::run_on(host, setting, testing::at_batches);

  // The lower levels, which are the rule for the batches of whole lines
  // (the lines one at a time, and every line by the removals one by
  // one), end the same run alike: the same status, console and output.
  for (const StrippingPaths& paths : {testing::at_lines, testing::at_removals}) {
    if (!testing::difference(testing::run_whole(input, paths, setting), run).empty()) {
      fuzzing::broken("the batches of whole lines end otherwise than a lower level");
    }
  }
  // And the line work of another kernel level here, one for each input
  // in turn by its length, ends it alike too.
  const auto here = kernel_levels_here();
  const KernelLevel& other = *here[input.size() % here.size()];
  if (&other != &best_kernel_level()) {
    use_kernel_level(other);
    const testing::WholeRun at_level = testing::run_whole(input, testing::at_batches, setting);
    use_kernel_level(best_kernel_level());
    if (!testing::difference(at_level, run).empty()) {
      fuzzing::broken("a kernel level ends the run otherwise than the best one");
    }
  }

  check_runs_at_every_level(input, 1 + (size_t{skip} * 256 + answer) % 32766);

  if (host.files.contents("C:\\WORK\\IN.TXT") != input) fuzzing::broken("the input changed");
  if (host.files.open_handles() != 0) fuzzing::broken("a file left open at the end");
  const Expected expected = strip_plainly(input);
  const auto& output = run.output;
  // The statistics line is the sign of a run that went to its end.
  const bool finished = !run.counts().empty();
  const bool faulted = (fault & 0x80) != 0 || (space & 0x80) != 0;
  if (finished) {
    if (!expected.complete) fuzzing::broken("a line too long went through");
    if (!output || *output != expected.output) {
      fuzzing::broken("the output differs from the line rules");
    }
    return 0;
  }
  if (output && expected.output.compare(0, output->size(), *output) != 0) {
    fuzzing::broken("the output is no prefix of what the line rules give");
  }
  // Without a fault only an empty input (refused) or a long line ends
  // a run early: one above the limit, or one whose copies while it is
  // read and stripped do not fit the text store (60298 bytes) together.
  const bool refused = input.empty() || input[0] == '\x1a';
  if (!faulted && !refused && expected.complete && expected.longest_line < 12000) {
    fuzzing::broken("a clean run ended early");
  }
  return 0;
}
