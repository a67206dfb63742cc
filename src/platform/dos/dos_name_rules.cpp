/*
 * Turns typed and host names into 8.3 form and compares them, byte by byte and without state
 * outside ComponentLayout. Typed components pass through entry_form and lookup_form, so that
 * padding, a trailing dot and letter case no longer count. For a host name there are three
 * results, from closest to loosest: own_dos_name keeps it, shortened_form cuts it as typing would,
 * and numbered_name makes one up from its cleaned parts. The validity and device checks compare
 * exact bytes, so names are upper-cased before they get there.
 */
#include "platform/dos/dos_name_rules.h"

#include <algorithm>
#include <array>

#include "platform/dos/ascii_case.h"

namespace despacer::dos_names {
namespace {

// In the order of DosDevice.
constexpr std::array<std::string_view, dos_device_count> device_names = {
    "NUL", "CON", "PRN", "AUX", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3"};

// A byte a DOS name component may hold, the dot aside. Blanks and bytes
// 0x80 to 0xFF are allowed, as the DOS name rules keep them.
bool is_name_byte(char c) {
  return !is_forbidden_byte(c) && !is_wildcard(c) && !is_separator(c) && c != '.';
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
  std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  // Only a lone "*" reaches into the extension: "A*" keeps a blank one and does not match
  // "AB.TXT".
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
    const char u = upper_ascii(c);
    out += is_name_byte(u) ? u : '_';
  }
  return out;
}

NumberedParts numbered_parts(std::string_view host_name) {
  // Leading dots go before the last dot is sought; otherwise ".profile" would be all extension
  // with an empty base. "archive.tar.gz" gives the base "ARCHIVETAR" and the extension "GZ".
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

bool is_forbidden_byte(char c) {
  // Without the cast, bytes from 0x80 up would be negative where char is signed, and would be
  // refused as control bytes.
  if (static_cast<unsigned char>(c) < 0x20) return true;
  constexpr std::string_view forbidden = "\"+,:;<=>[]|";
  return forbidden.find(c) != std::string_view::npos;
}

// Keeps counts for one component, so each component needs a fresh layout. In "DOCUMENTS" the S is
// the ninth byte and sets has_dot_, so a dot typed after it counts as the second and is refused.
ComponentLayout::Place ComponentLayout::place(char byte) {
  if (byte == '.') {
    if (has_dot_) return Place::refuse;
    has_dot_ = true;
    return Place::append;
  }
  if (!has_dot_) {
    if (before_dot_ < name_length) {
      ++before_dot_;
      return Place::append;
    }
    has_dot_ = true;  // a ninth byte brings its own dot
    ++after_dot_;
    return Place::append_after_dot;
  }
  if (after_dot_ == extension_length) return Place::drop;
  ++after_dot_;
  return Place::append;
}

std::string_view without_trailing_dot(std::string_view component) {
  if (!component.empty() && component.back() == '.') component.remove_suffix(1);
  return component;
}

std::string entry_form(std::string_view component) {
  component = without_trailing_dot(component);
  const size_t dot = component.find('.');
  const auto unpadded = [](std::string_view field) {
    while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
    return field;
  };
  std::string form(unpadded(component.substr(0, dot)));
  if (dot != std::string_view::npos) {
    const std::string_view extension = unpadded(component.substr(dot + 1));
    // The extension can be empty once its blanks are gone: "OUT. " gives "OUT", without the dot.
    if (!extension.empty()) {
      form += '.';
      form += extension;
    }
  }
  return form;
}

std::string lookup_form(std::string_view component) {
  return upper_ascii(entry_form(component));
}

size_t last_component_start(std::string_view path) {
  // The base of a reverse iterator lies one past the byte it found, so "A\B" gives 2; with no
  // separator it is the beginning, hence 0.
  return static_cast<size_t>(std::find_if(path.rbegin(), path.rend(), is_separator).base() -
                             path.begin());
}

// "HOME\USER\F.TXT" gives "HOME" and leaves "USER\F.TXT". After a trailing separator `rest` ends
// up empty, and the next call gives nullopt: the last component is then the empty one.
std::optional<std::string> take_folder(std::string_view& rest) {
  const auto end = std::find_if(rest.begin(), rest.end(), is_separator);
  if (end == rest.end()) return std::nullopt;
  const size_t length = static_cast<size_t>(end - rest.begin());
  std::string key = lookup_form(rest.substr(0, length));
  rest.remove_prefix(length + 1);
  return key;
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
  // A dot must have an extension after it, so "README." fails here; a second dot fails below, as
  // it is no name byte.
  if (extension.empty() || extension.size() > extension_length) return false;
  for (char c : extension) {
    if (!is_name_byte(c)) return false;
  }
  return true;
}

std::optional<DosDevice> device_of(std::string_view component) {
  const std::string_view base = component.substr(0, component.find('.'));
  for (size_t i = 0; i < device_names.size(); ++i) {
    // The index is cast to the enum, so device_names and DosDevice must keep the same order.
    if (base == device_names[i]) return static_cast<DosDevice>(i);
  }
  return std::nullopt;
}

std::string_view device_name(DosDevice device) {
  return device_names[static_cast<size_t>(device)];
}

bool is_device_name(std::string_view component) { return device_of(component).has_value(); }

bool is_bare_device_name(std::string_view component) {
  return component.find('.') == std::string_view::npos && is_device_name(component);
}

std::optional<std::string> own_dos_name(std::string_view host_name) {
  std::string name = upper_ascii(host_name);
  // A name with padding blanks or a trailing dot is no entry's own.
  if (name != lookup_form(name)) return std::nullopt;
  // Only the bare device name is refused: "con.txt" keeps "CON.TXT" as its own name, while
  // shortened_form refuses it.
  if (!is_valid_component(name) || is_bare_device_name(name)) return std::nullopt;
  return name;
}

std::optional<std::string> shortened_form(std::string_view host_name) {
  if (host_name.empty() || host_name.front() == '.') return std::nullopt;
  std::string out;
  ComponentLayout layout;
  for (char c : host_name) {
    const char u = upper_ascii(c);
    if (u != '.' && !is_name_byte(u)) return std::nullopt;
    switch (layout.place(u)) {
      case ComponentLayout::Place::append_after_dot: out += '.'; [[fallthrough]];
      case ComponentLayout::Place::append: out += u; break;
      case ComponentLayout::Place::drop: break;
      case ComponentLayout::Place::refuse: return std::nullopt;
    }
  }
  out.resize(without_trailing_dot(out).size());
  if (!is_valid_component(out) || is_device_name(out)) return std::nullopt;
  return out;
}

std::string created_host_name(std::string_view component, std::string_view spelling) {
  std::string typed = entry_form(spelling);
  // A spelling that the 8.3 layout changed does not match: "Documents" against "DOCUMENT.S" gives
  // the component. An empty spelling does the same.
  if (typed.empty() || upper_ascii(typed) != component) return std::string(component);
  return typed;
}

std::string numbered_name(std::string_view host_name, unsigned number) {
  const NumberedParts parts = numbered_parts(host_name);
  std::string tail(1, '~');
  tail += std::to_string(number);
  // The base gives way as the number grows: "Long File Name.html" is "LONGFI~1.HTM" with 1 and
  // "LONGF~12.HTM" with 12. A tail of 8 bytes or more leaves no room for the base, and the test
  // keeps the unsigned subtraction from wrapping.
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
  // Six bytes are what a one-digit tail leaves: "Long File Name.html" and "longfiction.htm" share
  // "LONGFI.HTM". The dot is added even with no extension, as this is a key and not a name.
  std::string stem = parts.base.substr(0, name_length - 2);
  stem += '.';
  stem += parts.extension;
  return stem;
}

bool matches_pattern(std::string_view pattern, std::string_view dos_name,
                     int (*compare)(std::string_view, std::string_view)) {
  const Fields wanted = fields_of(pattern, true);
  const Fields name = fields_of(dos_name, false);
  for (size_t i = 0; i < wanted.size(); ++i) {
    // A "?" also matches padding, so "A?.TXT" finds "A.TXT". `compare` is asked only about bytes
    // that differ.
    if (wanted[i] == '?' || wanted[i] == name[i]) continue;
    if (compare == nullptr || compare({&wanted[i], 1}, {&name[i], 1}) != 0) return false;
  }
  return true;
}

}  // namespace despacer::dos_names
