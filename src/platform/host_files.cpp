/*
 * Supplies the naming for hosts whose names are plain bytes, and a default spelling search built
 * on the host's own list_folder.
 */
#include "platform/host_files.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/dos/ascii_case.h"

namespace despacer {
namespace {

bool bytes_as_they_are(std::string_view host_name, std::string& bytes) {
  bytes.assign(host_name);
  return true;
}

std::string bytes_as_host_name(std::string_view dos_bytes) { return std::string(dos_bytes); }

int compare_bytes(std::string_view a, std::string_view b) { return a.compare(b); }

}  // namespace

const HostNaming& byte_naming() {
  // Both comparisons are the same function because neither conversion changes a byte. Static
  // storage keeps the returned reference valid for the whole run.
  static constexpr HostNaming naming{bytes_as_they_are, bytes_as_host_name, compare_bytes,
                                     compare_bytes};
  return naming;
}

HostError HostFiles::list_spellings(const std::string& folder, std::string_view name,
                                    std::vector<std::string>& spellings) {
  std::vector<ListedEntry> entries;
  std::optional<FileIdentity> identity;
  // The identity is required by the call but dropped here. On failure `spellings` stays as it was;
  // on success matches are appended to whatever it held.
  const HostError error = list_folder(folder, entries, identity);
  if (error != HostError::none) return error;
  for (ListedEntry& entry : entries) {
    if (same_upper_ascii(entry.name, name)) spellings.push_back(std::move(entry.name));
  }
  return HostError::none;
}

}  // namespace despacer
