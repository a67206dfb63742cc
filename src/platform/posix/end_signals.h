// The signals that end a run (the interrupt key's SIGINT as the break
// key; SIGTERM, SIGHUP and SIGQUIT as a request to end like a break),
// and the wake channel by which they, and the keyboard watch, rouse a
// host call that waits: a read of a pipe or terminal, a paused run, the
// end-of-run prompt.
//
// From the program's first own code the end signals are held; `take`
// puts the handlers in place and lets them in. A handler only sets the
// flags of the listener (lock-free atomic stores) and writes one byte to
// the wake pipe, so it may come between any two instructions.
#pragma once

#ifndef DESPACER_HOST_LAYER
#error "a host header: only the host layer, main and the host tests include it"
#endif

#include <cstdint>

#include "platform/keyboard.h"

namespace despacer::end_signals {

// Holds the end signals from here on (also done before static
// initialisation in the program itself).
void hold();
// Puts the handlers in place (a signal the caller set to be ignored
// stays ignored), then lets in what was held.
void take();
// Puts back the dispositions found by `take`, at the end of a run: the
// end signals stay held from here on.
void put_back();

// Where a signal goes; nullptr until the watch is in place. A signal
// that comes before waits and reaches the listener when it is set.
void set_listener(KeyListener* listener);

// True once SIGTERM, SIGHUP or SIGQUIT has come: nobody is to answer a
// prompt any more.
bool end_requested();

// Rouses the waiting call, if any (safe in a signal handler).
void rouse();

// How many times the channel has been roused; a wait started after
// reading this ends at the next rousing.
uint64_t rousings();
// The same for a wait of the run's input: while a break that came
// after the last statement check waits to be taken, a count that is
// past already, so that such a wait ends at once rather than hold the
// break off until the next one.
uint64_t rousings_for_input();

enum class Wait : uint8_t { ready, roused, failed };
// Waits until `descriptor` can be read (or written, with `for_writing`)
// or the channel is roused after `seen` rousings. Without a wake pipe
// (no descriptors left) the wait looks at the count every few
// hundredths of a second. A descriptor of -1 waits for a rousing only.
Wait wait_for(int descriptor, uint64_t seen, bool for_writing = false);

}  // namespace despacer::end_signals
