// The keyboard watch: sees every keystroke before the keyboard buffer
// does, and turns the break key, the pause key and Ctrl+PrtSc into
// requests for the statement check. It only ever sets flags.
#pragma once

#include "platform/keyboard.h"
#include "services/run_requests.h"

namespace despacer {

class KeyboardWatch final : public KeyListener {
 public:
  explicit KeyboardWatch(RunRequests& requests) : requests_(requests) {}

  bool on_key(const Keystroke& key) override;
  void on_end_request(int exit_status) override;
  bool break_pending() const override;

 private:
  RunRequests& requests_;
};

}  // namespace despacer
