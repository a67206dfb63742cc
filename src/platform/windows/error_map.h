// The Windows error codes as DOS answers: an error code or a
// critical-error notice, and the extended error that goes with it.
#pragma once

#ifndef DESPACER_HOST_LAYER
#error "a host header: only the host layer, main and the host tests include it"
#endif

#include <cstdint>

#include "platform/host_failure.h"

namespace despacer {

// `windows_error` as GetLastError gives it.
DosFailure dos_failure(uint32_t windows_error, HostErrorPlace place);

// Whether a failed write means the medium is full: the write is then a
// short one, not a refusal.
bool means_full_medium(uint32_t windows_error);

// Whether a failed read means the other end is gone: the end of the
// text, not a failure.
bool means_end_of_stream(uint32_t windows_error);

}  // namespace despacer
