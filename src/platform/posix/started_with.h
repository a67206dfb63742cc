// The descriptors the program was started with: noted by the program's
// first step (early_start.cpp), before anything of its own is opened.
#pragma once

#ifndef DESPACER_HOST_LAYER
#error "a host header: only the host layer, main and the host tests include it"
#endif

namespace despacer {

// Notes every open descriptor and the file it names. Called once, at
// the very start; allocates nothing.
void note_inherited_descriptors();

// Whether `descriptor` is one the program was started with and still
// names the file it named then. Always false where nothing was noted
// (outside the program: in tests).
bool started_with(int descriptor);

}  // namespace despacer
