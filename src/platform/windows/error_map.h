// The Windows error codes sorted into the host-neutral kinds the DOS
// file system answers for (host_failure.h).
#pragma once

#ifndef DESPACER_HOST_LAYER
#error "a host header: only the host layer, main and the host tests include it"
#endif

#include <cstdint>

#include "platform/host_files.h"

namespace despacer {

// `windows_error` as GetLastError gives it; 0 is HostError::none.
HostError host_error_of(uint32_t windows_error);

// Whether a failed write means the medium is full: the write is then a
// short one, not a refusal.
bool means_full_medium(uint32_t windows_error);

// Whether a failed read means the other end is gone: the end of the
// text, not a failure.
bool means_end_of_stream(uint32_t windows_error);

}  // namespace despacer
