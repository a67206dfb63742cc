/*
 * Turns host names into DOS names by byte rules alone and matches DOS names against patterns.
 * Names are upper-cased first and then checked by is_valid_component and is_device_name, which do
 * not fold case themselves. Numbered names take another path: numbered_parts cleans the name into
 * base and extension, from which both the name and its counter key are built, so the two agree on
 * what belongs together. Nothing here keeps state, so finding a free number is up to the caller.
 */
#include "platform/dos_name_rules.h"

#include <array>
#include <cstddef>

namespace despacer::dos_names {
namespace {

constexpr size_t name_length = 8;
constexpr size_t extension_length = 3;

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A byte a DOS name component may hold, the dot aside. Blanks and bytes
// 0x80 to 0xFF are allowed, as the DOS name rules keep them.
bool is_name_byte(char c) {
  // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
  // refused as control bytes.
  if (static_cast<unsigned char>(c) < 0x20) return false;
  constexpr std::string_view refused = "\"+,:;<=>[]|*?\\/.";
  return refused.find(c) == std::string_view::npos;
}

// The blank-padded 8+3 fields find-first compares, "*" spread to "?".
using Fields = std::array<char, name_length + extension_length>;

void fill_field(std::string_view part, char* field, size_t length, bool pattern) {
  size_t i = 0;
  for (char c : part) {
    if (i == length) break;
    if (pattern && c == '*') {
      while (i < length) field[i++] = '?';
      break;
    }
    field[i++] = c;
  }
  while (i < length) field[i++] = ' ';
}

Fields fields_of(std::string_view name, bool pattern) {
  const size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  // The test is needed because npos + 1 wraps to 0, which would make the whole name its own
  // extension.
  std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  // Holds for "*" alone: "A*" keeps a blank extension field and so matches only names without an
  // extension.
  if (pattern && dot == std::string_view::npos && base == "*") extension = "*";
  Fields fields;
  fill_field(base, fields.data(), name_length, pattern);
  fill_field(extension, fields.data() + name_length, extension_length, pattern);
  return fields;
}

struct NumberedParts {
  std::string base;
  std::string extension;
};

std::string cleaned(std::string_view part) {
  std::string out;
  for (char c : part) {
    if (c == ' ' || c == '.') continue;
    const char u = upper(c);
    out += is_name_byte(u) ? u : '_';
  }
  return out;
}

// Leading dots go first, so ".profile" gives the base PROFILE and not an empty base with an
// extension. The last dot then splits: "archive.tar.gz" gives ARCHIVETAR and GZ. A name of dots
// alone leaves both parts empty.
NumberedParts numbered_parts(std::string_view host_name) {
  const size_t first = host_name.find_first_not_of('.');
  host_name.remove_prefix(first == std::string_view::npos ? host_name.size() : first);
  const size_t dot = host_name.rfind('.');
  NumberedParts parts;
  if (dot == std::string_view::npos) {
    parts.base = cleaned(host_name);
  } else {
    parts.base = cleaned(host_name.substr(0, dot));
    parts.extension = cleaned(host_name.substr(dot + 1)).substr(0, extension_length);
  }
  return parts;
}

}  // namespace

std::string upper_ascii(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = upper(c);
  return out;
}

std::string_view without_trailing_dot(std::string_view component) {
  if (!component.empty() && component.back() == '.') component.remove_suffix(1);
  return component;
}

bool is_valid_component(std::string_view component) {
  const size_t dot = component.find('.');
  const std::string_view base = component.substr(0, dot);
  if (base.empty() || base.size() > name_length) return false;
  for (char c : base) {
    if (!is_name_byte(c)) return false;
  }
  if (dot == std::string_view::npos) return true;
  const std::string_view extension = component.substr(dot + 1);
  if (extension.empty() || extension.size() > extension_length) return false;
  for (char c : extension) {
    // This also refuses a second dot: in "A.B.C" the extension is "B.C", which passes the length
    // test but holds a dot.
    if (!is_name_byte(c)) return false;
  }
  return true;
}

bool is_device_name(std::string_view component) {
  // The part before the dot must match in full: "CON.TXT" is a device name, "CONSOLE" is not.
  const std::string_view base = component.substr(0, component.find('.'));
  constexpr std::array<std::string_view, 11> devices = {
      "NUL", "CON", "PRN", "AUX", "COM1", "COM2",
      "COM3", "COM4", "LPT1", "LPT2", "LPT3"};
  for (std::string_view device : devices) {
    if (base == device) return true;
  }
  return false;
}

std::optional<std::string> own_dos_name(std::string_view host_name) {
  std::string name = upper_ascii(host_name);
  // A file called "aux.c" is turned down here, and its numbered name AUX~1.C is no device name.
  if (!is_valid_component(name) || is_device_name(name)) return std::nullopt;
  return name;
}

std::optional<std::string> shortened_form(std::string_view host_name) {
  if (host_name.empty() || host_name.front() == '.') return std::nullopt;
  std::string out;
  bool has_dot = false;
  size_t before_dot = 0;
  size_t after_dot = 0;
  for (char c : host_name) {
    if (c == '.') {
      // A dot brought by a ninth byte counts too, so "longname1.txt" is refused: the "1" has
      // already opened the extension.
      if (has_dot) return std::nullopt;
      has_dot = true;
      out += '.';
      continue;
    }
    const char u = upper(c);
    if (!is_name_byte(u)) return std::nullopt;
    if (!has_dot) {
      if (before_dot < name_length) {
        out += u;
        ++before_dot;
        continue;
      }
      has_dot = true;  // a ninth byte brings its own dot
      out += '.';
    }
    // Bytes past the third are dropped only after the checks above, so a forbidden byte or a dot
    // far along still refuses the name.
    if (after_dot < extension_length) {
      out += u;
      ++after_dot;
    }
  }
  // "license." ends here as "LICENSE."; its empty extension would fail the check below if the dot
  // stayed.
  out.resize(without_trailing_dot(out).size());
  if (!is_valid_component(out) || is_device_name(out)) return std::nullopt;
  return out;
}

std::string numbered_name(std::string_view host_name, unsigned number) {
  const NumberedParts parts = numbered_parts(host_name);
  std::string tail(1, '~');
  tail += std::to_string(number);
  // The base gives way to the number: "~12" leaves 5 bytes, so LONGNAMEONE becomes LONGN~12. The
  // test keeps the unsigned subtraction from wrapping for a very long tail.
  const size_t room = tail.size() < name_length ? name_length - tail.size() : 0;
  std::string name = parts.base.substr(0, room);
  name += tail;
  if (!parts.extension.empty()) {
    name += '.';
    name += parts.extension;
  }
  return name;
}

std::string numbered_stem(std::string_view host_name) {
  const NumberedParts parts = numbered_parts(host_name);
  // Six bytes are what a one-digit number leaves. From 10 on the name keeps fewer, so different
  // stems can meet, as LONGNA and LONGNX do in LONGN~10; a caller must still check that a name is
  // free.
  std::string stem = parts.base.substr(0, name_length - 2);
  stem += '.';
  stem += parts.extension;
  return stem;
}

bool matches_pattern(std::string_view pattern, std::string_view dos_name) {
  const Fields wanted = fields_of(pattern, true);
  const Fields name = fields_of(dos_name, false);
  for (size_t i = 0; i < wanted.size(); ++i) {
    // Only the pattern's "?" is special, and it also accepts padding: "FILE?.TXT" matches
    // "FILE.TXT". Other bytes must be equal, letter case included.
    if (wanted[i] != '?' && wanted[i] != name[i]) return false;
  }
  return true;
}

}  // namespace despacer::dos_names
