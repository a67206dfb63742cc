// The host's error numbers sorted into the host-neutral kinds the DOS
// file system answers for (host_failure.h).
#pragma once

#ifndef DESPACER_HOST_LAYER
#error "a host header: only the host layer, main and the host tests include it"
#endif

#include "platform/host_files.h"

namespace despacer {

// 0 is HostError::none.
HostError host_error_of(int host_error);

}  // namespace despacer
