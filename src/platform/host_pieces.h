// The pieces one host's platform is made of, kept together for the run.
// Each host names its own four types; the order is the same for all:
// the process first, since it sets up what the others rely on.
#pragma once

#include <utility>

#include "platform/platform.h"

namespace despacer {

template <typename ProcessPiece, typename ConsolePiece, typename KeyboardPiece,
          typename FilesPiece>
struct HostPieces {
  // The process is made from `arguments`; the others need none.
  template <typename... Arguments>
  explicit HostPieces(Arguments&&... arguments)
      : process(std::forward<Arguments>(arguments)...) {}

  ProcessPiece process;
  ConsolePiece console;
  KeyboardPiece keyboard;
  FilesPiece files;
  Platform platform{files, console, keyboard, process};
};

}  // namespace despacer
