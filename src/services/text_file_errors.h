// How the DOS answers that the text-file service meets turn into
// run-time error numbers: the tables for opening, creating and the
// write-only try, the refused transfers, and the critical notices.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/dos_answer.h"
#include "services/text_file_modes.h"

namespace despacer {

// The extended error of a failed call; nullopt where DOS has none
// (versions before 3).
using ExtendedError = std::optional<uint16_t>;

// The error a device or medium failure turns into.
uint16_t notice_error(CriticalNotice notice);

// The error of an answer that ends the run whatever the call was, before
// any table is looked at: a critical notice's error, and 7 for memory
// the host refused (wherever it is met: a folder's listing, an open, a
// transfer); 0 for every other answer.
uint16_t host_failure_error(const DosAnswer& answer);

// What a refused open leads to: an error, creating the file and opening
// it again, or (append only) trying to open it for writing alone.
struct OpenRefusal {
  enum class Next : uint8_t { raise, create, write_only_try };
  Next next = Next::raise;
  uint16_t error = 0;
  bool operator==(const OpenRefusal&) const = default;
};

// The first open of an existing file.
OpenRefusal first_open_refusal(OpenMode mode, uint16_t code, ExtendedError extended);
// The open that follows a successful create: never a second create.
OpenRefusal reopen_refusal(OpenMode mode, uint16_t code, ExtendedError extended);
uint16_t create_refusal(OpenMode mode, uint16_t code, ExtendedError extended);
// The write-only try when it is refused (its success raises 75).
uint16_t write_only_refusal(uint16_t code, ExtendedError extended);
// A refused read, write or close.
uint16_t transfer_refusal(ExtendedError extended, bool character_device);

}  // namespace despacer
