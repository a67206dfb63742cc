// A whole run of the program on the in-memory platform: the set-up it
// starts from (folders, files, devices, the disk's room, the faults),
// the run at a chosen StrippingPaths, and what it ends with, in one
// result: the status, the console's bytes, the output's bytes, and the
// counts, the report and its address read from the console. The suites,
// the fuzz targets and the bench all run the program through this.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "services/message_catalogue.h"
#include "services/runtime.h"
#include "stripper/despacer.h"
#include "support/break_at_read.h"
#include "support/test_platform.h"

namespace despacer::testing {

struct RunSetting {
  // The names as typed; the command tail is the two, unless `tail`
  // gives it whole.
  std::string input_name = "in.txt";
  std::string output_name = "out.txt";
  std::optional<std::string> tail{};
  // Where the input's bytes are put (none: no input file is made), and
  // the file whose bytes the run's `output` gives.
  std::string input_path = "C:\\WORK\\IN.TXT";
  std::string output_path = "C:\\WORK\\OUT.TXT";
  // Whether `output` gives what is on the disk (beneath any
  // write-behind) rather than what the file's writers wrote.
  bool output_as_stored = false;
  std::vector<std::string> folders = {"C:\\WORK"};
  std::string current_folder = "WORK";
  // Other files there before the run: path and bytes.
  std::vector<std::pair<std::string, std::string>> files{};
  std::vector<std::string> devices{};
  // Devices that are the console ("CON").
  std::vector<std::string> console_devices{};
  std::optional<uint64_t> free_space{};
  // Whether the disk keeps the room it promises (not: as a
  // copy-on-write file system that runs out of room for its records).
  bool reservations_kept = true;
  // The break key pressed at this read of a file (0: never).
  int break_at_read = 0;
  ScreenSize screen{80, 25};
  // Both standard handles redirected, as in a script (not: on the
  // console).
  bool redirected = false;
  // Anything else the run starts from: injected answers, host faults,
  // keys, a stream's input. Runs after everything above is set up.
  std::function<void(TestPlatform&)> prepare{};

  std::string command_tail() const { return tail.value_or(input_name + " " + output_name); }
};

// What a whole run ended with.
struct WholeRun {
  int status = -1;
  std::string console;
  std::optional<std::string> output;
  LinesTaken taken;
  // The lines that went in batches (taken.in_batches).
  uint64_t lines_in_batches = 0;

  // The five numbers of the statistics line ("4/0/2/0/0"), or empty.
  std::string counts() const {
    static constexpr std::string_view title = "Total/Left/Mid/Right/Empty=";
    const size_t at = console.find(title);
    if (at == std::string::npos) return {};
    const size_t from = at + title.size();
    return console.substr(from, console.find('\r', from) - from);
  }
  // The address of the report ("0000:0123"), or empty.
  std::string address() const {
    const std::string_view at_address = message_text(message::at_address);
    const size_t at = console.rfind(at_address);
    if (at == std::string::npos) return {};
    return console.substr(at + at_address.size(), 9);
  }
  // The report's line: the message, and where an address goes, the
  // place; empty when the run ended without one.
  std::string report() const {
    const std::string_view at_address = message_text(message::at_address);
    const size_t at = console.rfind(at_address);
    if (at == std::string::npos) return {};
    const size_t start = console.rfind('\n', at);
    const size_t from = start == std::string::npos ? 0 : start + 1;
    return console.substr(from, console.find('\r', at) - from);
  }
  uint64_t lines() const { return taken.in_batches + taken.in_one_pass + taken.by_removals; }

  // The same end: status, every byte of the console and of the output.
  bool same_as(const WholeRun& other) const {
    return status == other.status && console == other.console && output == other.output;
  }
  bool operator==(const WholeRun& other) const { return same_as(other); }
};

// The bytes of `text` as a C++ string literal shows them, at most
// `limit` of them from `from`.
inline std::string shown_bytes(std::string_view text, size_t from = 0, size_t limit = 400) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  const size_t end = std::min(text.size(), from + limit);
  for (size_t i = std::min(from, end); i < end; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n') {
      out += "\\n\n";
    } else if (byte == '\r') {
      out += "\\r";
    } else if (byte == '\\') {
      out += "\\\\";
    } else if (byte < 0x20 || byte >= 0x7F) {
      out += "\\x";
      out += hex[byte >> 4];
      out += hex[byte & 0xF];
    } else {
      out += static_cast<char>(byte);
    }
  }
  if (end < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

inline std::ostream& operator<<(std::ostream& os, const WholeRun& run) {
  os << "status " << run.status << ", counts " << (run.counts().empty() ? "-" : run.counts())
     << ", address " << (run.address().empty() ? "-" : run.address()) << "; lines "
     << run.taken.in_batches << " in batches, " << run.taken.in_one_pass << " in one pass, "
     << run.taken.by_removals << " by the removals\nconsole:\n"
     << shown_bytes(run.console, 0, 2000) << "\noutput: ";
  if (run.output) {
    os << shown_bytes(*run.output);
  } else {
    os << "(none)";
  }
  return os;
}

// Where two runs part: empty when they end alike, else the first
// difference of the status, the console and the output.
inline std::string difference(const WholeRun& run, const WholeRun& rule) {
  std::string out;
  if (run.status != rule.status) {
    out += "status " + std::to_string(run.status) + ", not " + std::to_string(rule.status) + "\n";
  }
  const auto first_difference = [](std::string_view a, std::string_view b) {
    return static_cast<size_t>(std::mismatch(a.begin(), a.begin() + std::min(a.size(), b.size()),
                                             b.begin()).first - a.begin());
  };
  if (run.counts() != rule.counts()) {
    out += "counts " + run.counts() + ", not " + rule.counts() + "\n";
  }
  if (run.report() != rule.report()) {
    out += "report " + shown_bytes(run.report()) + ", not " + shown_bytes(rule.report()) + "\n";
  }
  if (run.console != rule.console) {
    const size_t at = first_difference(run.console, rule.console);
    const size_t from = at < 80 ? 0 : at - 80;
    out += "console from byte " + std::to_string(from) + ":\n" +
           shown_bytes(run.console, from, 400) + "\n--- not\n" +
           shown_bytes(rule.console, from, 400) + "\n";
  }
  if (run.output != rule.output) {
    if (!run.output || !rule.output) {
      out += std::string("output ") + (run.output ? "made" : "not made") + ", not " +
             (rule.output ? "made" : "not made") + "\n";
    } else {
      const size_t at = first_difference(*run.output, *rule.output);
      const size_t from = at < 40 ? 0 : at - 40;
      out += "output (" + std::to_string(run.output->size()) + " bytes, not " +
             std::to_string(rule.output->size()) + ") from byte " + std::to_string(from) +
             ":\n" + shown_bytes(*run.output, from, 200) + "\n--- not\n" +
             shown_bytes(*rule.output, from, 200) + "\n";
    }
  }
  return out;
}

// Sets up the in-memory platform as `setting` says, with `input` as
// the input file's bytes.
inline void set_up(TestPlatform& host, const std::string& input, const RunSetting& setting) {
  for (const std::string& folder : setting.folders) host.files.add_folder(folder);
  if (!setting.current_folder.empty()) host.files.set_current_directory(setting.current_folder);
  if (!setting.input_path.empty()) host.files.add_file(setting.input_path, input);
  for (const auto& [path, bytes] : setting.files) host.files.add_file(path, bytes);
  for (const std::string& device : setting.devices) host.files.add_device(device);
  for (const std::string& device : setting.console_devices) host.files.add_device(device, true);
  if (setting.free_space) host.files.set_free_space(*setting.free_space);
  if (!setting.reservations_kept) host.files.break_reservations();
  host.process.set_command_tail(setting.command_tail());
  if (setting.redirected) host.set_console(false, false);
  if (setting.prepare) setting.prepare(host);
}

// The program run to its end over `files` (the in-memory file system,
// one that watches it, or a host's own), with the console, keys and
// process of `host`; the output is left for the caller to read.
inline WholeRun run_over(FileSystem& files, TestPlatform& host, StrippingPaths paths) {
  Platform platform{files, host.console, host.keyboard, host.process};
  Runtime runtime(platform);
  WholeRun run;
  runtime.ends.start();
  Despacer despacer(runtime, paths);
  try {
    despacer.run();
  } catch (const ProcessExit& exit) {
    run.status = exit.status;
    run.taken = despacer.lines_taken();
    run.lines_in_batches = run.taken.in_batches;
  }
  run.console = host.console.output();
  return run;
}

// The program run to its end on `host`, already set up (set_up, or the
// test's own), with the break and the output the setting names.
inline WholeRun run_on(TestPlatform& host, const RunSetting& setting, StrippingPaths paths) {
  WholeRun run;
  if (setting.break_at_read != 0) {
    BreakAtRead watched(host.files, host.keyboard);
    watched.break_at_read = setting.break_at_read;
    run = run_over(watched, host, paths);
  } else {
    run = run_over(host.files, host, paths);
  }
  run.output = setting.output_as_stored ? host.files.stored_contents(setting.output_path)
                                        : host.files.contents(setting.output_path);
  return run;
}

// A whole run of `input` as the setting places it, at `paths`.
inline WholeRun run_whole(const std::string& input, StrippingPaths paths,
                          const RunSetting& setting = {}) {
  TestPlatform host(setting.screen);
  set_up(host, input, setting);
  return run_on(host, setting, paths);
}

// The model a real run on a disk that runs full is held to: the run in
// memory on a disk that holds `room` bytes, both standard handles
// redirected, the output as stored.
inline RunSetting on_a_disk_of(uint64_t room) {
  RunSetting setting;
  setting.free_space = room;
  setting.redirected = true;
  setting.output_as_stored = true;
  return setting;
}

// The levels, by name, for the printers.
inline const char* level_name(StrippingLevel level) {
  switch (level) {
    case StrippingLevel::removals: return "removals";
    case StrippingLevel::lines: return "lines";
    case StrippingLevel::batches: return "batches";
  }
  return "?";
}

inline const StrippingPaths at_removals{.level = StrippingLevel::removals};
inline const StrippingPaths at_lines{.level = StrippingLevel::lines};
inline const StrippingPaths at_batches{.level = StrippingLevel::batches};
inline const std::vector<StrippingPaths> every_level = {at_removals, at_lines, at_batches};
// Batches of at most `bytes` input bytes.
inline StrippingPaths batches_of(size_t bytes) {
  return {.level = StrippingLevel::batches, .batch_bytes = bytes};
}

}  // namespace despacer::testing
