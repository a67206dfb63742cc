/*
 * Runs each host errno through host_error_of and then dos_failure, together with the place it
 * arose, and compares the resulting code, notice and extended code with a table.
 */
#include "platform/posix/error_map.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/dos/host_failure.h"

namespace despacer {
namespace {

TEST(HostErrorMapTest, EachHostErrorHasItsDosAnswer) {
  // The place decides what ENOENT means: code 2 here, 3 with `folder`. ENOTDIR gives 3 even here.
  constexpr HostErrorPlace last{dos::file_not_found, false};
  constexpr HostErrorPlace folder{dos::path_not_found, false};
  // The flag turns EIO from disk_failure into device_failure; the extended code stays 31.
  constexpr HostErrorPlace device{dos::file_not_found, true};
  struct Case {
    int host_error;
    HostErrorPlace place;
    // 0 in the rows that expect a notice: there the notice tells the failure.
    uint16_t code;
    CriticalNotice notice;
    // Separates failures that share a code: EACCES and EEXIST both give 5, but EEXIST has 80 here.
    uint16_t extended_code;
  };
  const Case cases[] = {
      {ENOENT, last, 2, CriticalNotice::none, 2},
      {ENOENT, folder, 3, CriticalNotice::none, 3},
      {ENOTDIR, last, 3, CriticalNotice::none, 3},
      {EACCES, last, 5, CriticalNotice::none, extended::access_denied},
      {EPERM, last, 5, CriticalNotice::none, extended::access_denied},
      {EISDIR, last, 5, CriticalNotice::none, extended::access_denied},
      {EEXIST, last, 5, CriticalNotice::none, 80},
      {ETXTBSY, last, 5, CriticalNotice::none, extended::sharing_violation},
      {EAGAIN, last, 5, CriticalNotice::none, extended::lock_violation},
      {ENOSPC, folder, 5, CriticalNotice::none, extended::cannot_make_entry},
      {EMFILE, last, 4, CriticalNotice::none, 4},
      {ENFILE, last, 4, CriticalNotice::none, 4},
      {ESPIPE, last, 1, CriticalNotice::none, 1},
      {EROFS, last, 0, CriticalNotice::write_protected, 19},
      {ENXIO, device, 0, CriticalNotice::unknown_unit, 20},
      {ENODEV, device, 0, CriticalNotice::unknown_unit, 20},
      {EIO, last, 0, CriticalNotice::disk_failure, 31},
      {EIO, device, 0, CriticalNotice::device_failure, 31},
      {EPIPE, device, 0, CriticalNotice::device_failure, 31},
  };
  for (const Case& c : cases) {
    const DosFailure failure = dos_failure(host_error_of(c.host_error), c.place);
    EXPECT_EQ(failure.answer.code, c.code) << c.host_error;
    EXPECT_EQ(failure.answer.notice, c.notice) << c.host_error;
    EXPECT_EQ(failure.extended, c.extended_code) << c.host_error;
    // Code 0 alone must not count as success: EROFS gives 0 with write_protected.
    EXPECT_FALSE(failure.answer.ok()) << c.host_error;
  }
}

}  // namespace
}  // namespace despacer
