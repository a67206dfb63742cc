// Every way a run ends, and the one closing sequence they share: the
// registered end steps, the end-of-run prompt, the restore of the
// console settings and the exit. Also the statement check that takes
// the keyboard's requests at the start of every statement.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "platform/platform.h"
#include "services/console.h"
#include "services/failure_sink.h"
#include "services/run_requests.h"

namespace despacer {

// The number that a report's address shows for the statement of the
// logic that was running: each statement names its own.
enum class StatementId : uint16_t {};

class RunEnds final : public FailureSink {
 public:
  // The first group of every report's address digits.
  static constexpr uint16_t code_segment = 0x1000;
  // How long the end-of-run prompt waits before it discards the keys
  // typed ahead.
  static constexpr int prompt_settle_milliseconds = 500;

  // Memory refused before start(), while the platform and the services
  // are still being made, is the start-up failure of no room (0x9802):
  // its report goes to standard output by `write` and the process ends
  // with 255. The first thing main does; nothing here needs memory.
  static void refuse_memory_until_started(void (*write)(std::span<const uint8_t> bytes));

  RunEnds(Platform& platform, Console& console);
  ~RunEnds();
  RunEnds(const RunEnds&) = delete;
  RunEnds& operator=(const RunEnds&) = delete;

  // Start-up: the NO87 notice, the console test, break checking off.
  // From then on, memory the logic's thread cannot get ends the run
  // with error 7 like any other failure.
  void start();
  // End steps run first at every end, in the order registered.
  void add_end_step(std::function<void()> step);

  [[noreturn]] void end_run();
  // The programmed stop; like an error, its report shows the statement
  // whose check came last.
  [[noreturn]] void stop_run();
  [[noreturn]] void raise_error(uint16_t code) override;
  void break_if_requested() override {
    if (requests_.break_request.load(std::memory_order_relaxed)) take_requests();
  }

  // Runs at the start of every statement of the logic: takes the
  // pending requests, and ends the run on a break.
  void statement_check(StatementId statement) {
    statement_ = static_cast<uint16_t>(statement);
    // One flag to look at: it is also up while no watch is in place.
    if (requests_.event_pending.load(std::memory_order_relaxed)) attend();
  }

  // Whether a request waits for the next statement check.
  bool request_pending() const { return requests_.event_pending.load(std::memory_order_relaxed); }
  RunRequests& requests() { return requests_; }
  uint16_t end_code() const { return end_code_; }
  // What the process exits with for an end code.
  int exit_status(uint16_t end_code) const;

  // The keystroke listener that the keyboard watch uses; set before the
  // first statement check.
  void set_key_listener(KeyListener* listener) { listener_ = listener; }

 private:
  [[noreturn]] void end_with_report(uint16_t code, uint16_t statement);
  [[noreturn]] void close_and_exit();
  void write_location(uint16_t statement);
  void attend();
  void take_requests();
  void start_watch();
  void prompt();

  Platform& platform_;
  Console& console_;
  std::vector<std::function<void()>> end_steps_;
  RunRequests requests_;
  KeyListener* listener_ = nullptr;
  bool watching_ = false;
  bool started_ = false;
  bool break_checking_off_ = false;
  bool prompt_possible_ = false;
  bool ending_ = false;
  uint16_t end_code_ = 0;
  // Held in a whole word: the check stores it as one immediate.
  uint32_t statement_ = 0;
  uint16_t ending_statement_ = 0;
};

}  // namespace despacer
