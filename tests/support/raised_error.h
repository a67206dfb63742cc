// A failure sink for tests of a single service: a raised error becomes
// an exception that the test catches and inspects.
#pragma once

#include <cstdint>
#include <optional>

#include "services/failure_sink.h"

namespace despacer::testing {

struct RaisedError {
  uint16_t code;
};

class ThrowingFailureSink final : public FailureSink {
 public:
  [[noreturn]] void raise_error(uint16_t code) override { throw RaisedError{code}; }
};

// The error a statement raises, or nullopt.
template <typename Statement>
std::optional<uint16_t> raised_by(Statement&& statement) {
  try {
    statement();
  } catch (const RaisedError& e) {
    return e.code;
  }
  return std::nullopt;
}

}  // namespace despacer::testing

// EXPECT_RAISES(statement, code): the statement raises exactly `code`.
#define EXPECT_RAISES(statement, expected_code)                          \
  do {                                                                   \
    bool raised_ = false;                                                \
    try {                                                                \
      statement;                                                         \
    } catch (const ::despacer::testing::RaisedError& e) {                \
      raised_ = true;                                                    \
      EXPECT_EQ(e.code, (expected_code)) << "raised by: " #statement;    \
    }                                                                    \
    EXPECT_TRUE(raised_) << "nothing raised by: " #statement;            \
  } while (0)
