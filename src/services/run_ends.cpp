#include "services/run_ends.h"

#include <array>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>

#include "services/error_numbers.h"
#include "services/message_catalogue.h"

namespace despacer {

namespace {

// The started run that an allocation failing on its logic's thread
// ends, and that thread. Any other thread, and the run once it is
// ending so, gets the standard failure.
RunEnds* run_out_of_memory_ends = nullptr;
std::thread::id logic_thread;

void end_run_out_of_memory() {
  RunEnds* ends = run_out_of_memory_ends;
  if (ends == nullptr || std::this_thread::get_id() != logic_thread) throw std::bad_alloc();
  run_out_of_memory_ends = nullptr;
  ends->raise_error(error::out_of_memory);
}

// Nothing of the platform exists yet: the report goes out by the host's
// plain write to standard output.
void (*write_before_start)(std::span<const uint8_t>) = nullptr;

void write_bytes_before_start(std::string_view bytes) {
  write_before_start({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

[[noreturn]] void end_start_up_out_of_memory() {
  write_bytes_before_start("\r\n");
  write_bytes_before_start(message_text(end_code::no_room_at_start));
  write_bytes_before_start("\r\n");
  std::_Exit(255);
}

}  // namespace

void RunEnds::refuse_memory_until_started(void (*write)(std::span<const uint8_t> bytes)) {
  write_before_start = write;
  std::set_new_handler(end_start_up_out_of_memory);
}

RunEnds::RunEnds(Platform& platform, Console& console)
    : platform_(platform), console_(console) {
  // The first statement check puts the watch in place.
  requests_.event_pending.store(true, std::memory_order_relaxed);
}

RunEnds::~RunEnds() {
  if (run_out_of_memory_ends == this) run_out_of_memory_ends = nullptr;
}

void RunEnds::start() {
  if (started_) return;
  started_ = true;
  if (const auto no87 = platform_.process.environment("NO87")) {
    const size_t first = no87->find_first_not_of(' ');
    if (first != std::string::npos) {
      const std::string line = no87->substr(first) + "\r\n";
      platform_.console.write_output(
          {reinterpret_cast<const uint8_t*>(line.data()), line.size()});
    }
  }
  prompt_possible_ =
      platform_.console.is_console(0) && platform_.console.is_console(1);
  console_.start();
  platform_.keyboard.switch_break_checking_off();
  break_checking_off_ = true;
  run_out_of_memory_ends = this;
  logic_thread = std::this_thread::get_id();
  std::set_new_handler(end_run_out_of_memory);
}

void RunEnds::add_end_step(std::function<void()> step) {
  end_steps_.push_back(std::move(step));
}

int RunEnds::exit_status(uint16_t code) const {
  if (code == end_code::normal) return 0;
  if (code == end_code::programmed_stop) return 1;
  if (code == end_code::user_break) return platform_.process.break_exit_status();
  if ((code >> 8) == 0) return code;
  return 255;
}

void RunEnds::end_run() {
  end_code_ = end_code::normal;
  ending_statement_ = statement_;
  close_and_exit();
}

void RunEnds::stop_run() {
  console_.report_line_end();
  end_with_report(end_code::programmed_stop, statement_);
}

void RunEnds::raise_error(uint16_t code) {
  // A failure while the run is already ending keeps the address of the
  // statement that began the end.
  end_with_report(code, ending_ ? ending_statement_ : statement_);
}

void RunEnds::end_with_report(uint16_t code, uint16_t statement) {
  end_code_ = code;
  console_.report_line_end();
  console_.report(message_text(message_code_of(code)));
  if (code < 0x9800) write_location(statement);
  console_.report_line_end();
  if (!ending_) ending_statement_ = statement;
  close_and_exit();
}

void RunEnds::write_location(uint16_t statement) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string digits(9, ':');
  for (int i = 0; i < 4; ++i) {
    digits[static_cast<size_t>(i)] = hex[(code_segment >> (12 - 4 * i)) & 0xF];
    digits[static_cast<size_t>(5 + i)] = hex[(statement >> (12 - 4 * i)) & 0xF];
  }
  for (const uint16_t piece : {message::in, message::line, message::no_line_number,
                               message::module}) {
    console_.report(message_text(piece));
  }
  console_.report("DESPACER");
  console_.report(message_text(message::at_address));
  console_.report(digits);
}

void RunEnds::close_and_exit() {
  // A failing end step raises again and comes back here with the slots
  // still open; each failing slot is gone by then, so this ends.
  ending_ = true;
  for (const auto& step : end_steps_) step();
  bool prompt_ended_by_request = false;
  if (end_code_ >= 0x0001 && end_code_ <= 0x97FF && prompt_possible_) {
    prompt();
    prompt_ended_by_request = requests_.end_request_status.load() != 0;
  }
  if (watching_) {
    platform_.keyboard.stop_watch();
    watching_ = false;
    requests_.event_pending.store(true, std::memory_order_relaxed);
  }
  if (break_checking_off_) {
    platform_.keyboard.restore_break_checking();
    break_checking_off_ = false;
  }
  platform_.console.restore();
  // A termination signal, whether it ended the run or the prompt after
  // it, is what the process exits with.
  int status = exit_status(end_code_);
  if (end_code_ == end_code::user_break || prompt_ended_by_request) {
    const int requested = requests_.end_request_status.load();
    if (requested != 0) status = requested;
  }
  platform_.process.exit(status);
  std::abort();  // an exit that returned: nothing of the run may go on
}

void RunEnds::prompt() {
  console_.report_line_end();
  console_.report(message_text(message::press_any_key));
  platform_.process.sleep_milliseconds(prompt_settle_milliseconds);
  platform_.keyboard.discard_typed_ahead();
  platform_.keyboard.wait_for_key();
  console_.report_line_end();
}

void RunEnds::attend() {
  if (!watching_) start_watch();
  take_requests();
}

void RunEnds::start_watch() {
  watching_ = true;
  if (listener_ != nullptr) platform_.keyboard.start_watch(*listener_);
}

void RunEnds::take_requests() {
  if (!requests_.event_pending.exchange(false, std::memory_order_acquire)) return;
  if (requests_.printer_echo_request.exchange(false)) console_.toggle_printer_echo();
  if (requests_.pause_request.exchange(false) && !requests_.paused.load()) {
    requests_.paused.store(true);
    // What the files gathered goes out before the run waits.
    platform_.files.write_out_gathered();
    // Paused until a resuming keystroke posts the next pause request;
    // the other requests are still taken meanwhile.
    while (true) {
      platform_.keyboard.wait_for_event(requests_.event_pending);
      if (!requests_.event_pending.exchange(false)) continue;
      if (requests_.printer_echo_request.exchange(false)) console_.toggle_printer_echo();
      if (requests_.pause_request.exchange(false)) break;
      // A termination request must not wait for a resuming key.
      if (requests_.end_request_status.load() != 0) break;
    }
    requests_.paused.store(false);
  }
  if (requests_.break_request.exchange(false)) {
    platform_.keyboard.discard_typed_ahead();
    end_code_ = end_code::user_break;
    console_.report(message_text(message::interrupted));
    ending_statement_ = statement_;
    close_and_exit();
  }
}

}  // namespace despacer
