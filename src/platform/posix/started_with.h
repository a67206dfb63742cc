// The descriptors the program was started with: noted by the program's
// first step (early_start.cpp), before anything of its own is opened.
// And the run's private ones (its own pipes), which no path may reach.
#pragma once

#ifndef DESPACER_HOST_LAYER
#error "a host header: only the host layer, main and the host tests include it"
#endif

struct stat;

namespace despacer {

// Notes every open descriptor, up to the descriptor limit, and the file
// it names: by one poll up to a limit of 1024, above it from the host's
// list of them where it has one, else by a poll over a thousand numbers
// at a time. Called once, at the very start; takes nothing from the
// allocator.
void note_inherited_descriptors();

// Whether `descriptor` is one the program was started with and still
// names the file it named then. Always false where nothing was noted
// (outside the program: in tests).
bool started_with(int descriptor);

// The run's own pipes (the wake channel, the keyboard watch's stop
// pipe): whatever path leads to one of them (/proc/self/fd/N, a link to
// it, another mount of the process folder) names a file that is not
// there. The terminal and the files the run opened by name are not
// private. Noted when made, forgotten before they are closed.
void note_private_descriptor(int descriptor);
void forget_private_descriptor(int descriptor);
// Whether the file that `facts` describe (by its device and node) is
// one of the run's private descriptors.
bool is_private_file(const struct stat& facts);

}  // namespace despacer
