// Turns a file name as the user wrote it into the normalised DOS name
// that the file service hands to the file system and compares to
// recognise a file that is already open: a full upper-case path on a
// lettered drive with 8.3 components, or one of the service's device
// words.
#pragma once

#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "services/failure_sink.h"

namespace despacer {

enum class NameUse : uint8_t { opening, deleting };

struct NormalisedName {
  bool is_device = false;
  // A device word ("SCRN", "COM1", ...) or the normalised path
  // ("C:\WORK\X.TXT"), at most 128 bytes.
  std::string name;
  // For a device word: the bytes after its ":" (settings of a port).
  std::string device_settings;
  // The name holds "*" or "?" (only deleting lets such a name through).
  bool has_wildcards = false;
};

// Raises 64 (bad name) or 68 (no current directory for the drive).
NormalisedName normalise_name(std::string_view name, NameUse use,
                              FileSystem& files, FailureSink& failures);

// Where the user typed `component` (a normalised last component such as
// "CLEAN.TXT") in `typed`, the bytes as typed, before upper-casing
// ("Clean.txt"); otherwise `component` itself. A typed occurrence counts
// only as a whole component: bounded by the start or end of `typed`, a
// blank, "\", "/" or ":".
std::string typed_spelling(std::string_view typed, std::string_view component);

}  // namespace despacer
