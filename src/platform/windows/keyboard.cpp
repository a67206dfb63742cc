#include "platform/windows/keyboard.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <string_view>

#include "platform/windows/code_page.h"
#include "platform/windows/typed_keys.h"
#include "platform/windows/wake.h"

namespace despacer {
namespace {

constexpr DWORD alt_keys = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;
constexpr DWORD ctrl_keys = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;
// A watch that waits for the run to take keys from a full keyboard
// buffer looks for room this often.
constexpr DWORD room_poll_milliseconds = 10;

// The keyboard whose control handler is in place; the handler is a
// plain function, so it finds it here.
std::atomic<HostKeyboard*> handling_keyboard{nullptr};

// TRUE tells Windows the event is dealt with; FALSE passes it to the next handler, in the end the
// default one, which ends the process.
BOOL WINAPI on_console_control(DWORD event) {
  HostKeyboard* keyboard = handling_keyboard.load();
  return keyboard != nullptr && keyboard->on_control_event(event) ? TRUE : FALSE;
}

}  // namespace

Keystroke keystroke_of(const KEY_EVENT_RECORD& key) {
  Keystroke stroke;
  const DWORD state = key.dwControlKeyState;
  const bool ctrl = (state & ctrl_keys) != 0;
  stroke.alt_held = (state & alt_keys) != 0;
  switch (key.wVirtualKeyCode) {
    case VK_CANCEL:  // Ctrl+Break
      stroke.kind = KeyKind::break_key;
      return stroke;
    case VK_PAUSE:
      stroke.kind = KeyKind::pause_key;
      return stroke;
    case VK_NUMLOCK:
      // Ctrl+NumLock is the old way to type Pause; NumLock alone is just a lock key.
      stroke.kind = ctrl ? KeyKind::pause_key : KeyKind::shift_or_lock;
      return stroke;
    case VK_SNAPSHOT:
      if (ctrl) {
        stroke.kind = KeyKind::print_screen;
        return stroke;
      }
      // Without Ctrl the key keeps the kind a fresh Keystroke has.
      break;
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL:
      stroke.kind = KeyKind::shift_or_lock;
      stroke.passes_while_paused = true;
      return stroke;
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU:
    case VK_CAPITAL:
    case VK_SCROLL:
    case VK_INSERT:
      stroke.kind = KeyKind::shift_or_lock;
      return stroke;
    default:
      break;
  }
  // AltGr arrives as right Alt with left Ctrl, so the letters count as control keys only while no
  // Alt is held.
  if (ctrl && !stroke.alt_held) {
    switch (key.wVirtualKeyCode) {
      case 'C': stroke.kind = KeyKind::break_key; break;
      case 'S': stroke.kind = KeyKind::pause_key; break;
      case 'P': stroke.kind = KeyKind::print_screen; break;
      default: break;
    }
  }
  return stroke;
}

// Break and pause keys answer as well; only the shift and lock group, which here includes Insert,
// does not.
bool is_answering_key(const KEY_EVENT_RECORD& key) {
  return key.bKeyDown && keystroke_of(key).kind != KeyKind::shift_or_lock;
}

HostKeyboard::HostKeyboard() {
  const HANDLE standard = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (standard != INVALID_HANDLE_VALUE && standard != nullptr && GetConsoleMode(standard, &mode)) {
    input_ = standard;
  } else {
    // Standard input redirected: the keys still come from the console.
    input_ = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    own_input_ = input_ != INVALID_HANDLE_VALUE;
  }
  // The host's locks make their own room at first use: taken here, at
  // start, so that neither the watch nor any end needs memory for them.
  typed_keys().clear();
  typed_keys().serving();
  std::unique_lock lock(buffer_mutex_);
  key_changed_.wait_for(lock, std::chrono::milliseconds(0));
}

HostKeyboard::~HostKeyboard() {
  // The watch thread waits on both handles, so it has to be gone before they are closed.
  stop_watch();
  restore_break_checking();
  if (own_input_) CloseHandle(input_);
  if (stop_ != nullptr) CloseHandle(stop_);
}

void HostKeyboard::switch_break_checking_off() {
  // Set before the handler is installed, so that its first call already finds the keyboard.
  // Restoring goes the other way round.
  handling_keyboard.store(this);
  SetConsoleCtrlHandler(on_console_control, TRUE);
}

void HostKeyboard::restore_break_checking() {
  // Does nothing when another keyboard has taken over the handler since, or when none was
  // installed.
  if (handling_keyboard.load() != this) return;
  SetConsoleCtrlHandler(on_console_control, FALSE);
  handling_keyboard.store(nullptr);
}

bool HostKeyboard::on_control_event(DWORD event) {
  KeyListener* listener = listener_.load();
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      if (listener != nullptr) {
        listener->on_key({KeyKind::break_key, false, false});
        wake::rouse();
      } else {
        // Kept for start_watch, which passes it on as the first key.
        early_break_.store(true);
      }
      return true;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: {
      if (listener != nullptr) {
        listener->on_end_request(event == CTRL_CLOSE_EVENT ? closed_window_status
                                                           : session_end_status);
        wake::rouse();
      }
      {
        // Nobody is to answer a prompt any more.
        std::lock_guard lock(buffer_mutex_);
        // Changed under the mutex, so that wait_for_key cannot miss it between testing its
        // condition and going to sleep.
        end_requested_ = true;
      }
      key_changed_.notify_all();
      // Windows ends the process once this returns: the run's closing
      // sequence ends it first, with its own status, while this waits.
      // Without a watch nothing would act on the request.
      if (listener != nullptr) Sleep(INFINITE);
      return false;
    }
    default:
      return false;
  }
}

void HostKeyboard::start_watch(KeyListener& listener) {
  if (watching_) return;
  // Stored before early_break_ is read: a break arriving from here on goes to the listener, not
  // into a flag that has already been looked at.
  listener_.store(&listener);
  watching_ = true;
  if (early_break_.exchange(false)) {
    listener.on_key({KeyKind::break_key, false, false});
    wake::rouse();
  }
  // Without a console there is no thread, but watching_ stays set and control events still reach
  // the listener.
  if (input_ == INVALID_HANDLE_VALUE) return;
  // Keys one at a time, not echoed, Ctrl+C and Ctrl+S as keys of their
  // own; the mouse and window events left out.
  if (GetConsoleMode(input_, &saved_input_mode_)) {
    const DWORD mode = saved_input_mode_ & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT |
                                                                ENABLE_LINE_INPUT |
                                                                ENABLE_ECHO_INPUT |
                                                                ENABLE_MOUSE_INPUT |
                                                                ENABLE_WINDOW_INPUT);
    input_mode_changed_ = SetConsoleMode(input_, mode) != 0;
  }
  if (stop_ == nullptr) stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (stop_ == nullptr) return;
  // The event is a manual-reset one and is used again by later watches. Left signalled by the last
  // stop_watch, it would end the new loop at once.
  ResetEvent(stop_);
  try {
    watcher_ = std::thread([this, &listener] { watch_loop(listener); });
    typed_keys().serve(true);
  } catch (const std::system_error&) {
    // No thread for the watch: the run goes on without its keys.
    if (input_mode_changed_) SetConsoleMode(input_, saved_input_mode_);
    input_mode_changed_ = false;
  }
}

void HostKeyboard::stop_watch() {
  if (!watching_) return;
  watching_ = false;
  if (watcher_.joinable()) {
    typed_keys().serve(false);
    // The loop waits without a time limit, so the signal must come before the join. The console
    // mode is put back only after the thread has stopped reading.
    SetEvent(stop_);
    watcher_.join();
  }
  if (input_mode_changed_) {
    SetConsoleMode(input_, saved_input_mode_);
    input_mode_changed_ = false;
  }
}

void HostKeyboard::key_arrived() {
  {
    std::lock_guard lock(buffer_mutex_);
    ++buffered_keys_;
  }
  key_changed_.notify_all();
}

// Allocates nothing: the keys go to the fixed room of the keyboard
// buffer. While that buffer carries the run's input (the console read
// as the input file), no more events are read than it has room for, and
// a key repeated beyond the room waits for the run to take some, so no
// byte is lost; Ctrl+Break comes as the console's control event
// besides.
void HostKeyboard::watch_loop(KeyListener& listener) {
  const HANDLE waits[2] = {stop_, input_};
  std::array<INPUT_RECORD, 32> records{};
  while (true) {
    size_t wanted = records.size();
    if (typed_keys().carries_input()) wanted = std::min(wanted, typed_keys().room());
    if (wanted == 0) {
      if (WaitForSingleObject(stop_, room_poll_milliseconds) != WAIT_TIMEOUT) return;
      continue;
    }
    const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    if (woke != WAIT_OBJECT_0 + 1) return;
    DWORD count = 0;
    if (!ReadConsoleInputW(input_, records.data(), static_cast<DWORD>(wanted), &count)) {
      return;
    }
    for (DWORD i = 0; i < count; ++i) {
      if (records[i].EventType != KEY_EVENT) continue;
      const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
      if (!key.bKeyDown) continue;
      const Keystroke stroke = keystroke_of(key);
      const bool passed = listener.on_key(stroke);
      char typed = 0;
      if (passed && key.uChar.UnicodeChar != 0 && cp850_byte_of(key.uChar.UnicodeChar, typed)) {
        // What the key types, for a run that reads the console; a key
        // the buffer has no room for is lost, as a full keyboard buffer
        // loses it, unless the buffer carries the run's input.
        for (WORD n = 0; n < std::max<WORD>(key.wRepeatCount, 1); ++n) {
          while (!typed_keys().add(std::string_view(&typed, 1)) && typed_keys().carries_input()) {
            if (WaitForSingleObject(stop_, room_poll_milliseconds) != WAIT_TIMEOUT) return;
          }
        }
      }
      wake::rouse();
      if (passed && is_answering_key(key)) key_arrived();
    }
  }
}

// Keys can wait in three places: the count for prompts, the typed bytes and the console's own
// buffer. A request to end is not a key and stays.
void HostKeyboard::discard_typed_ahead() {
  {
    std::lock_guard lock(buffer_mutex_);
    buffered_keys_ = 0;
  }
  typed_keys().clear();
  if (input_ != INVALID_HANDLE_VALUE) FlushConsoleInputBuffer(input_);
}

void HostKeyboard::wait_for_key() {
  if (watching_ && watcher_.joinable()) {
    // The watch reads the console: its buffer gets the keystroke.
    std::unique_lock lock(buffer_mutex_);
    key_changed_.wait(lock, [this] { return buffered_keys_ > 0 || end_requested_; });
    // The wake may have come from an end request with no key there. That request is never used up,
    // so later waits return at once too.
    if (buffered_keys_ > 0) --buffered_keys_;
    return;
  }
  if (input_ == INVALID_HANDLE_VALUE) return;
  DWORD saved = 0;
  // True only if the mode was both read and changed, so the end of the function never writes back
  // a mode it did not get.
  const bool changed = GetConsoleMode(input_, &saved) &&
                       SetConsoleMode(input_, saved & ~static_cast<DWORD>(ENABLE_LINE_INPUT |
                                                                          ENABLE_ECHO_INPUT));
  // Polled, so that an end asked for from outside also ends this wait.
  while (true) {
    {
      std::lock_guard lock(buffer_mutex_);
      if (end_requested_) break;
    }
    if (WaitForSingleObject(input_, 100) != WAIT_OBJECT_0) continue;
    INPUT_RECORD record{};
    DWORD count = 0;
    if (!ReadConsoleInputW(input_, &record, 1, &count)) break;
    // Key releases, shift keys and mouse or window events are taken out of the buffer and passed
    // over.
    if (count == 1 && record.EventType == KEY_EVENT && is_answering_key(record.Event.KeyEvent)) {
      break;
    }
  }
  if (changed) SetConsoleMode(input_, saved);
}

void HostKeyboard::wait_for_event(std::atomic<bool>& event_pending) {
  while (!event_pending.load()) {
    // Read before the flag is tested again. The other way round, a rouse falling between the two
    // would already be in the count, and the wait could not tell it from an old one.
    const uint64_t seen = wake::rousings();
    if (event_pending.load()) return;
    wake::wait_roused(seen, 100);
  }
}

}  // namespace despacer
