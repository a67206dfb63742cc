// Where a service sends a failure: a fatal run-time error that ends the
// run. Nothing ever returns a failure to its caller.
#pragma once

#include <cstdint>

namespace despacer {

class FailureSink {
 public:
  // `code` is an error number 1 to 255, or one of the other end codes
  // that services may raise (0x9000, 0x98xx).
  [[noreturn]] virtual void raise_error(uint16_t code) = 0;
  // Ends the run as a break does when one has been asked for; called
  // between the blocks of a read, so that a line that never ends, or a
  // read that waits, cannot hold a break off.
  virtual void break_if_requested() {}

 protected:
  ~FailureSink() = default;
};

}  // namespace despacer
