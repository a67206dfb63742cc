// The program's first steps, before static initialisation (see
// early_start.cpp). Whatever makes a host platform calls
// link_early_start, so that they are linked into the program and only
// into it.
#pragma once

#ifndef DESPACER_HOST_LAYER
#error "a host header: only the host layer, main and the host tests include it"
#endif

namespace despacer {

void link_early_start();

}  // namespace despacer
