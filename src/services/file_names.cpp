#include "services/file_names.h"

#include <cstddef>

#include "platform/dos/ascii_case.h"
#include "platform/dos/dos_name_rules.h"
#include "services/error_numbers.h"
#include "services/text_file_devices.h"

namespace despacer {
namespace {

using dos_names::is_separator;
using dos_names::is_wildcard;

constexpr size_t longest_name = 128;

// The device word that `name` names ("scrn:..." -> "SCRN"), or empty.
std::string_view device_word_of(std::string_view name) {
  if (name.size() < 5 || name[4] != ':') return {};
  return device_word(name.substr(0, 4));
}

// Builds the normalised path one byte at a time, so that every rule and
// the length bound apply at the moment each byte arrives.
class NameBuilder {
 public:
  NameBuilder(NameUse use, FailureSink& failures)
      : use_(use), failures_(failures) {}

  // The drive and, for a relative name, the current directory, taken as
  // they are: the rules for typed bytes do not apply to them.
  void start(char drive, std::string_view directory, bool relative) {
    append(drive);
    append(':');
    root_ = name_.size();
    if (relative) {
      append('\\');
      for (char byte : directory) append(byte);
      if (!directory.empty()) append('\\');
    }
    begin_component();
  }

  void add(char byte) {
    if (dos_names::is_forbidden_byte(byte)) refuse();
    if (is_separator(byte)) {
      // The separator is written only when the component it ends stays.
      if (end_component(false)) append(byte);
      begin_component();
      return;
    }
    if (byte == '.') {
      add_dot();
      return;
    }
    if (dot_component_) refuse();  // ".x", "..x"
    if (is_wildcard(byte)) {
      if (use_ == NameUse::opening) refuse();
      has_wildcards_ = true;
      component_has_wildcard_ = true;
    }
    add_name_byte(upper_ascii(byte));
  }

  NormalisedName finish() {
    end_component(true);
    NormalisedName result;
    result.name = std::move(name_);
    result.has_wildcards = has_wildcards_;
    return result;
  }

 private:
  void begin_component() {
    component_start_ = name_.size();
    dot_component_ = false;
    layout_ = {};
    component_has_wildcard_ = false;
  }

  void add_dot() {
    const size_t length = name_.size() - component_start_;
    if (length == 0 || dot_component_) {
      if (length == 2) refuse();  // "..."
      dot_component_ = true;
      append('.');
      return;
    }
    add_name_byte('.');
  }

  void add_name_byte(char byte) {
    switch (layout_.place(byte)) {
      case dos_names::ComponentLayout::Place::append_after_dot: append('.'); [[fallthrough]];
      case dos_names::ComponentLayout::Place::append: append(byte); break;
      case dos_names::ComponentLayout::Place::drop: break;
      case dos_names::ComponentLayout::Place::refuse: refuse();
    }
  }

  // Applies "." and ".." to the component just ended; false when the
  // component was taken out again.
  bool end_component(bool last) {
    // A pattern only ever names files in one folder; a wildcard in a
    // folder on the way is refused as a bad name.
    if (component_has_wildcard_ && !last) refuse();
    if (!dot_component_) return true;
    const size_t length = name_.size() - component_start_;
    name_.resize(component_start_);
    if (length == 2) remove_previous_component();
    return false;
  }

  void remove_previous_component() {
    // component_start_ sits just after the separator that ends the
    // component before; at the root there is none.
    if (component_start_ <= root_ + 1) refuse();
    size_t start = component_start_ - 1;
    while (start > root_ + 1 && !is_separator(name_[start - 1])) --start;
    name_.resize(start);
  }

  void append(char byte) {
    if (name_.size() == longest_name) refuse();
    name_ += byte;
  }

  void refuse() { failures_.raise_error(error::bad_file_name); }

  NameUse use_;
  FailureSink& failures_;
  std::string name_;
  size_t root_ = 0;  // where the path after "D:" begins
  size_t component_start_ = 0;
  bool dot_component_ = false;  // the component so far is "." or ".."
  dos_names::ComponentLayout layout_;
  bool component_has_wildcard_ = false;
  bool has_wildcards_ = false;
};

}  // namespace

NormalisedName normalise_name(std::string_view name, NameUse use,
                              FileSystem& files, FailureSink& failures) {
  if (use == NameUse::opening) {
    const std::string_view device = device_word_of(name);
    if (!device.empty()) {
      NormalisedName result;
      result.is_device = true;
      result.name = device;
      result.device_settings = name.substr(5);
      return result;
    }
  }

  char drive = 0;
  std::string_view rest = name;
  if (name.size() >= 2 && name[1] == ':') {
    drive = upper_ascii(name[0]);
    rest = name.substr(2);
  } else {
    drive = files.current_drive();
  }

  NameBuilder builder(use, failures);
  const bool relative = rest.empty() || !is_separator(rest.front());
  if (relative) {
    const std::optional<std::string> directory =
        files.current_directory(drive);
    if (!directory) failures.raise_error(error::device_unavailable);
    builder.start(drive, *directory, true);
  } else {
    builder.start(drive, {}, false);
  }
  for (char byte : rest) builder.add(byte);
  return builder.finish();
}

std::string typed_spelling(std::string_view typed,
                           std::string_view component) {
  const auto bounds = [](char byte) {
    return byte == ' ' || byte == ':' || is_separator(byte);
  };
  if (component.empty()) return {};
  for (size_t at = 0; at + component.size() <= typed.size(); ++at) {
    const size_t end = at + component.size();
    if (at > 0 && !bounds(typed[at - 1])) continue;
    if (end < typed.size() && !bounds(typed[end])) continue;
    const std::string_view candidate = typed.substr(at, component.size());
    if (same_upper_ascii(candidate, component)) return std::string(candidate);
  }
  return std::string(component);
}

}  // namespace despacer
