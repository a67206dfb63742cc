// The run-time services of one run, wired together over a platform.
#pragma once

#include "platform/platform.h"
#include "services/console.h"
#include "services/keyboard_watch.h"
#include "services/run_ends.h"
#include "services/text_files.h"
#include "services/text_store.h"

namespace despacer {

struct Runtime {
  explicit Runtime(Platform& host)
      : platform(host),
        console(host.console),
        ends(host, console),
        store(ends),
        files(host.files, store, ends),
        watch(ends.requests()) {
    ends.add_end_step([this] { files.close_all(); });
    ends.set_key_listener(&watch);
  }
  // The end step registered above captures `this`, and `ends` keeps the address of `watch`; a copy
  // would carry pointers into the object it was copied from.
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Declaration order is construction order: each member comes after those its initialiser is
  // given.
  Platform& platform;
  Console console;
  RunEnds ends;
  TextStore store;
  TextFiles files;
  KeyboardWatch watch;
};

}  // namespace despacer
