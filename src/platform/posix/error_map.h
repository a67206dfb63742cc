// The host's error numbers as DOS answers: an error code or a
// critical-error notice, and the extended error that goes with it.
#pragma once

#ifndef DESPACER_HOST_LAYER
#error "a host header: only the host layer, main and the host tests include it"
#endif

#include <cstdint>

#include "platform/host_failure.h"

namespace despacer {

DosFailure dos_failure(int host_error, HostErrorPlace place);

}  // namespace despacer
