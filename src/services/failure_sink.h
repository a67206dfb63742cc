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

 protected:
  ~FailureSink() = default;
};

}  // namespace despacer
