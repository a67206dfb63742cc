#include "services/keyboard_watch.h"

namespace despacer {

bool KeyboardWatch::on_key(const Keystroke& key) {
  const bool paused = requests_.paused.load();
  switch (key.kind) {
    case KeyKind::break_key:
      // With Alt it would go on only to a network; there is none here.
      if (key.alt_held) return false;
      // While paused the break key resumes instead of breaking.
      requests_.post(paused ? requests_.pause_request : requests_.break_request);
      return false;
    case KeyKind::pause_key:
      if (!key.alt_held && !paused) requests_.post(requests_.pause_request);
      return false;
    case KeyKind::print_screen:
      requests_.post(requests_.printer_echo_request);
      return true;
    case KeyKind::shift_or_lock:
      // These never resume a paused run; Ctrl and Shift still reach the
      // platform, the others are swallowed while paused.
      return !paused || key.passes_while_paused;
    case KeyKind::other:
      if (!paused) return true;
      requests_.post(requests_.pause_request);
      return false;
  }
  return true;
}

bool KeyboardWatch::break_pending() const { return requests_.break_request.load(); }

void KeyboardWatch::on_end_request(int exit_status) {
  requests_.end_request_status.store(exit_status);
  // A paused run has to resume before it can take the break.
  if (requests_.paused.load()) requests_.post(requests_.pause_request);
  requests_.post(requests_.break_request);
}

}  // namespace despacer
