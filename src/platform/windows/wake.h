// The wake channel of the Windows host: the keyboard watch and the
// console's control handler rouse it after every keystroke and end
// request, so that a host call that waits (a read of a pipe, a paused
// run) gives up its wait and the run takes the request.
#pragma once

#ifndef DESPACER_HOST_LAYER
#error "a host header: only the host layer, main and the host tests include it"
#endif

#include <cstdint>

namespace despacer::wake {

// Rouses the waiting call, if any (from any thread).
void rouse();

// How many times the channel has been roused; a wait started after
// reading this ends at the next rousing.
uint64_t rousings();

// Waits up to `milliseconds` or until the channel is roused after
// `seen` rousings; true when it was.
bool wait_roused(uint64_t seen, unsigned milliseconds);

}  // namespace despacer::wake
