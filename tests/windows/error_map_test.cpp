/*
 * Turns Windows error numbers into DOS answers in two steps: host_error_of takes the raw number,
 * and dos_failure joins its result with the place where the error arose. The table holds that
 * place fixed and varies the error; the place tests then vary the place, because the same error
 * can get another answer there. The last test asks two predicates that take the raw Windows number
 * and go through neither step.
 */
#include "platform/windows/error_map.h"

#include "platform/dos/host_failure.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace despacer {
namespace {

// A row has either a nonzero code with CriticalNotice::none, or code 0 with a notice; the extended
// error is set in both cases.
struct ErrorRow {
  // Also forms the test's name, so each number may stand in one row only.
  uint32_t windows_error;
  uint16_t code;  // 0: a critical notice instead
  CriticalNotice notice;
  // Keeps causes apart that share a code: a sharing and a lock violation both answer 5, but extend
  // to 32 and 33.
  uint16_t extended;
};

// With this place a missing file stays error 2; the false says that no character device is
// involved.
constexpr HostErrorPlace last_component{dos::file_not_found, false};

class WindowsErrorMapTest : public ::testing::TestWithParam<ErrorRow> {};

TEST_P(WindowsErrorMapTest, MapsToTheDosAnswerAndExtendedError) {
  const ErrorRow& row = GetParam();
  const DosFailure failure = dos_failure(host_error_of(row.windows_error), last_component);
  EXPECT_EQ(failure.answer.code, row.code);
  EXPECT_EQ(failure.answer.notice, row.notice);
  EXPECT_EQ(failure.extended, row.extended);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WindowsErrorMapTest,
    ::testing::Values(
        ErrorRow{ERROR_FILE_NOT_FOUND, 2, CriticalNotice::none, 2},
        ErrorRow{ERROR_PATH_NOT_FOUND, 3, CriticalNotice::none, 3},
        ErrorRow{ERROR_INVALID_NAME, 3, CriticalNotice::none, 3},
        ErrorRow{ERROR_DIRECTORY, 3, CriticalNotice::none, 3},
        ErrorRow{ERROR_ACCESS_DENIED, 5, CriticalNotice::none, 5},
        ErrorRow{ERROR_INVALID_HANDLE, 6, CriticalNotice::none, 6},
        ErrorRow{ERROR_SHARING_VIOLATION, 5, CriticalNotice::none, 32},
        ErrorRow{ERROR_LOCK_VIOLATION, 5, CriticalNotice::none, 33},
        ErrorRow{ERROR_FILE_EXISTS, 5, CriticalNotice::none, 80},
        ErrorRow{ERROR_ALREADY_EXISTS, 5, CriticalNotice::none, 80},
        ErrorRow{ERROR_CANNOT_MAKE, 5, CriticalNotice::none, 82},
        ErrorRow{ERROR_DISK_FULL, 5, CriticalNotice::none, 82},
        ErrorRow{ERROR_HANDLE_DISK_FULL, 5, CriticalNotice::none, 82},
        ErrorRow{ERROR_TOO_MANY_OPEN_FILES, 4, CriticalNotice::none, 4},
        ErrorRow{ERROR_NOT_ENOUGH_MEMORY, 8, CriticalNotice::none, 8},
        ErrorRow{ERROR_NEGATIVE_SEEK, 1, CriticalNotice::none, 1},
        ErrorRow{ERROR_WRITE_PROTECT, 0, CriticalNotice::write_protected, 19},
        ErrorRow{ERROR_BAD_UNIT, 0, CriticalNotice::unknown_unit, 20},
        ErrorRow{ERROR_NOT_READY, 0, CriticalNotice::drive_not_ready, 21},
        ErrorRow{ERROR_NOT_DOS_DISK, 0, CriticalNotice::unknown_medium, 26},
        ErrorRow{ERROR_OUT_OF_PAPER, 0, CriticalNotice::out_of_paper, 28},
        ErrorRow{ERROR_WRITE_FAULT, 0, CriticalNotice::write_fault, 29},
        ErrorRow{ERROR_CRC, 0, CriticalNotice::disk_failure, 31},
        ErrorRow{ERROR_GEN_FAILURE, 0, CriticalNotice::disk_failure, 31}),
    [](const ::testing::TestParamInfo<ErrorRow>& row) {
      // GoogleTest wants unique names of letters, digits and underscores, so the number is
      // appended: error 32 runs as WindowsError32.
      return "WindowsError" + std::to_string(row.param.windows_error);
    });

TEST(WindowsErrorPlaceTest, MissingEntryOnTheWayIsAMissingPath) {
  // The place decides here: the error that gives 2 and 2 in the table now gives 3 as both code and
  // extended error.
  const DosFailure failure = dos_failure(host_error_of(ERROR_FILE_NOT_FOUND), {dos::path_not_found, false});
  EXPECT_EQ(failure.answer.code, dos::path_not_found);
  EXPECT_EQ(failure.extended, dos::path_not_found);
}

TEST(WindowsErrorPlaceTest, CharacterDeviceFailuresAreDeviceFailures) {
  // The true turns drive_not_ready into device_not_ready and disk_failure into device_failure for
  // the same two Windows errors.
  constexpr HostErrorPlace device{dos::file_not_found, true};
  EXPECT_EQ(dos_failure(host_error_of(ERROR_NOT_READY), device).answer.notice, CriticalNotice::device_not_ready);
  EXPECT_EQ(dos_failure(host_error_of(ERROR_GEN_FAILURE), device).answer.notice, CriticalNotice::device_failure);
}

TEST(WindowsErrorPlaceTest, FullMediumAndEndOfStreamAreNoRefusals) {
  for (const uint32_t full : {ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL, ERROR_FILE_TOO_LARGE}) {
    EXPECT_TRUE(means_full_medium(full)) << full;
  }
  // A refusal such as this must stay outside the predicate, or it would pass for a full medium.
  EXPECT_FALSE(means_full_medium(ERROR_ACCESS_DENIED));
  for (const uint32_t end : {ERROR_BROKEN_PIPE, ERROR_HANDLE_EOF, ERROR_NO_DATA}) {
    EXPECT_TRUE(means_end_of_stream(end)) << end;
  }
  EXPECT_FALSE(means_end_of_stream(ERROR_GEN_FAILURE));
}

}  // namespace
}  // namespace despacer
