/*
 * Gives each entry of one folder a DOS name and keeps sorted indexes from names to positions in
 * entries_. The constructor fills them in a fixed order, host names, then DOS names, then extra
 * own names and shortened forms, because the later steps check what the earlier ones took. Lookups
 * go through these indexes and return pointers into entries_, which a later add may invalidate by
 * moving the vector. An erased entry keeps its place and is only flagged in gone_, so the
 * positions stored in the indexes stay right.
 */
#include "platform/dos/folder_names.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/dos/ascii_case.h"
#include "platform/dos/dos_name_rules.h"

namespace despacer {
namespace {

// Larger than any position in entries_, so it must be tested for before it is used as an index.
constexpr size_t ambiguous = SIZE_MAX;

}  // namespace

FolderNames::FolderNames(std::vector<ListedEntry> listed, const HostNaming& naming)
    : naming_(naming),
      by_dos_(Order{naming.compare_dos}),
      by_own_name_(Order{naming.compare_dos}),
      by_shortened_(Order{naming.compare_dos}),
      by_host_(Order{naming.compare_host}),
      next_number_(Order{naming.compare_dos}) {
  entries_.reserve(listed.size());
  for (ListedEntry& entry : listed) entries_.push_back({std::move(entry), {}, {}});
  gone_.assign(entries_.size(), false);
  // Long names go in before any short name, and emplace keeps what is there: where one entry's
  // short name equals another's host name, the host name wins.
  for (size_t i = 0; i < entries_.size(); ++i) {
    by_host_.emplace(entries_[i].listed.name, i);
  }
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (!entries_[i].listed.short_name.empty()) by_host_.emplace(entries_[i].listed.short_name, i);
  }

  // The names the volume gave first, then the own names in byte order
  // of the host names: a numbered name must never hide a file that is
  // called that way.
  std::vector<size_t> by_bytes(entries_.size());
  for (size_t i = 0; i < by_bytes.size(); ++i) by_bytes[i] = i;
  std::stable_sort(by_bytes.begin(), by_bytes.end(), [this](size_t a, size_t b) {
    return entries_[a].listed.name < entries_[b].listed.name;
  });
  std::vector<size_t> without_name;
  // The result is not needed here: an entry that got nothing still has an empty dos_name, which
  // the next loop looks for.
  for (size_t i = 0; i < entries_.size(); ++i) take_short_name(i);
  for (const size_t i : by_bytes) {
    if (entries_[i].dos_name.empty() && !take_own_name(i)) without_name.push_back(i);
  }
  for (const size_t i : without_name) give_numbered_name(i);

  for (size_t i = 0; i < entries_.size(); ++i) {
    const std::optional<std::string> bytes = dos_bytes(i);
    if (!bytes) continue;
    if (!entries_[i].listed.short_name.empty()) {
      auto own = dos_names::own_dos_name(*bytes);
      // Runs after every entry has its DOS name, so the check also sees the numbered ones, and an
      // own name never competes with a DOS name.
      if (own && *own != entries_[i].dos_name && !by_dos_.contains(*own) &&
          by_own_name_.emplace(*own, i).second) {
        entries_[i].own_name = std::move(*own);
      }
    }
    const auto form = dos_names::shortened_form(*bytes);
    if (!form) continue;
    // Looked up as every typed name is: padding blanks aside.
    std::string key = dos_names::lookup_form(*form);
    // An entry already found by this form under its DOS name stays out of the index, so it cannot
    // make the form ambiguous for another entry.
    if (key == entries_[i].dos_name || dos_names::lookup_form(*bytes) == entries_[i].dos_name) {
      continue;
    }
    // "notes.markdown" and "notes.marble" both shorten to NOTES.MAR: the second finds the place
    // taken and marks it, and a third leaves it marked.
    auto [place, fresh] = by_shortened_.emplace(std::move(key), i);
    if (!fresh) place->second = ambiguous;
  }
}

std::optional<std::string> FolderNames::dos_bytes(size_t index) const {
  std::string bytes;
  if (!naming_.to_dos(entries_[index].listed.name, bytes)) return std::nullopt;
  return bytes;
}

// On a false return dos_name stays empty and by_dos_ is unchanged, so the caller can go on to the
// next kind of name. Of two equal short names the first one taken keeps it.
bool FolderNames::take_short_name(size_t index) {
  Entry& entry = entries_[index];
  if (entry.listed.short_name.empty()) return false;
  std::string bytes;
  if (!naming_.to_dos(entry.listed.short_name, bytes)) return false;
  std::string dos = upper_ascii(bytes);
  if (!by_dos_.emplace(dos, index).second) return false;
  entry.dos_name = std::move(dos);
  return true;
}

bool FolderNames::take_own_name(size_t index) {
  const std::optional<std::string> bytes = dos_bytes(index);
  if (!bytes) return false;
  std::optional<std::string> own = dos_names::own_dos_name(*bytes);
  if (!own || !by_dos_.emplace(*own, index).second) return false;
  entries_[index].dos_name = std::move(*own);
  return true;
}

// The last resort, which has no failure return. "Long Name One.txt" and "Long Name Two.txt" share
// the stem LONGNA.TXT and so one counter: they get LONGNA~1.TXT and LONGNA~2.TXT.
void FolderNames::give_numbered_name(size_t index) {
  std::string bytes;
  naming_.to_dos(entries_[index].listed.name, bytes);
  unsigned& number =
      next_number_.try_emplace(dos_names::numbered_stem(bytes), 1).first->second;
  std::string name;
  // The counter moves on even when a name is taken, so a later entry with this stem does not try
  // the same numbers again.
  do {
    name = dos_names::numbered_name(bytes, number++);
  } while (by_dos_.contains(name));
  by_dos_.emplace(name, index);
  entries_[index].dos_name = std::move(name);
}

// The order sets the precedence: a DOS name beats another entry's own name, and a shortened form
// counts only when neither matched and the lookup is not exact.
const FolderNames::Entry* FolderNames::find(std::string_view component, Lookup lookup) const {
  if (auto found = by_dos_.find(component); found != by_dos_.end()) {
    return &entries_[found->second];
  }
  if (auto own = by_own_name_.find(component); own != by_own_name_.end()) {
    return &entries_[own->second];
  }
  if (lookup == Lookup::exact) return nullptr;
  auto found = by_shortened_.find(component);
  if (found == by_shortened_.end() || found->second == ambiguous) return nullptr;
  return &entries_[found->second];
}

// Shortened forms need not be asked, since shortened_form refuses device names.
bool FolderNames::names_device(std::string_view component) const {
  if (!dos_names::is_device_name(component)) return false;
  return dos_names::is_bare_device_name(component) ||
         (!by_dos_.contains(component) && !by_own_name_.contains(component));
}

const FolderNames::Entry* FolderNames::find_host(std::string_view host_name) const {
  const auto found = by_host_.find(host_name);
  return found == by_host_.end() ? nullptr : &entries_[found->second];
}

std::vector<const FolderNames::Entry*> FolderNames::entries() const {
  std::vector<const Entry*> all;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (!gone_[i]) all.push_back(&entries_[i]);
  }
  return all;
}

// An entry already known by this name, long or short, is left as it is. The new one may take only
// a DOS name that is still free in by_dos_, so names given earlier do not change.
void FolderNames::add(ListedEntry listed) {
  if (find_host(listed.name) != nullptr) return;
  const size_t index = entries_.size();
  entries_.push_back({std::move(listed), {}, {}});
  gone_.push_back(false);
  by_host_.emplace(entries_[index].listed.name, index);
  if (!entries_[index].listed.short_name.empty()) {
    by_host_.emplace(entries_[index].listed.short_name, index);
  }
  if (!take_short_name(index) && !take_own_name(index)) give_numbered_name(index);
}

// The freed DOS name can be taken again by a later add, but the counter in next_number_ is not
// wound back.
void FolderNames::erase(std::string_view host_name) {
  const Entry* found = find_host(host_name);
  if (found == nullptr) return;
  const size_t index = static_cast<size_t>(found - entries_.data());
  gone_[index] = true;
  by_dos_.erase(entries_[index].dos_name);
  std::erase_if(by_own_name_, [index](const auto& own) { return own.second == index; });
  // Removed by position, not by key, because an entry can be here under both its host name and its
  // short name.
  std::erase_if(by_host_, [index](const auto& host) { return host.second == index; });
  // A form it shared stays refused: nothing is found by a form that
  // once meant two files.
  std::erase_if(by_shortened_, [index](const auto& form) { return form.second == index; });
}

std::optional<std::vector<std::string>> FolderNames::earlier_case_spellings(
    std::string_view host_name, size_t most) {
  // A spelling comes first where, at the first letter in which it
  // differs, it has the upper case and the name the lower: the letters
  // before stay, the letters after it may be of either case.
  std::vector<size_t> letters;
  for (size_t i = 0; i < host_name.size(); ++i) {
    if (upper_ascii(host_name[i]) != lower_ascii(host_name[i])) letters.push_back(i);
  }
  // Counted before anything is built, so a long name costs no memory when the answer is nullopt.
  // For "ab" the first letter gives 2 (Ab, AB) and the second 1 (aB), 3 in all.
  size_t count = 0;
  for (size_t k = 0; k < letters.size(); ++k) {
    if (!is_lower_ascii(host_name[letters[k]])) continue;
    const size_t after = letters.size() - k - 1;
    // The first test keeps the shift within a 64-bit size_t. The second keeps count at or below
    // `most`, so the subtraction cannot wrap.
    if (after >= 63 || (size_t{1} << after) > most - count) return std::nullopt;
    count += size_t{1} << after;
  }
  std::vector<std::string> spellings;
  spellings.reserve(count);
  for (size_t k = 0; k < letters.size(); ++k) {
    if (!is_lower_ascii(host_name[letters[k]])) continue;
    std::string spelling(host_name);
    spelling[letters[k]] = upper_ascii(spelling[letters[k]]);
    const size_t after = letters.size() - k - 1;
    for (size_t cases = 0; cases < (size_t{1} << after); ++cases) {
      // Bit j of `cases` sets the case of the j-th letter after the raised one. Each round sets
      // all of these letters anew, so nothing is left over from the round before.
      for (size_t j = 0; j < after; ++j) {
        char& c = spelling[letters[k + 1 + j]];
        c = ((cases >> j) & 1) != 0 ? upper_ascii(c) : lower_ascii(c);
      }
      spellings.push_back(spelling);
    }
  }
  return spellings;
}

}  // namespace despacer
