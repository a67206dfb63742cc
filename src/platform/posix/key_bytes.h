// How the bytes that a terminal sends split into keystrokes: an escape
// sequence (CSI or SS3) for a cursor or function key, Alt held with a
// key (ESC and the key), a letter in UTF-8, or a single byte.
#pragma once

#ifndef DESPACER_HOST_LAYER
#error "a host header: only the host layer, main and the host tests include it"
#endif

#include <cstddef>
#include <span>

namespace despacer {

// The number of bytes of the keystroke that `bytes` begins with: 0 for
// no bytes, else at least 1. A sequence cut short by the end of the
// bytes is a keystroke of what there is; a control byte never belongs
// to the sequence before it.
size_t keystroke_length(std::span<const unsigned char> bytes);

}  // namespace despacer
