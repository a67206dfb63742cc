// The DOS name rules that typed names and host names share: the bytes a
// name may hold, the 8.3 layout of a typed component, the device names
// and the find-first pattern match; and how host file names become DOS
// names: which already are one, the form typing a long name gives, the
// numbered short names for the rest. Pure byte rules, no host calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace despacer::dos_names {

inline constexpr size_t name_length = 8;
inline constexpr size_t extension_length = 3;

// DOS takes both "\\" and "/" between folders.
constexpr bool is_separator(char c) { return c == '\\' || c == '/'; }

// The bytes a find-first pattern matches by: "*" and "?".
constexpr bool is_wildcard(char c) { return c == '*' || c == '?'; }

// A byte that no DOS name may hold, wildcards and separators aside:
// below 0x20, or one of "+,:;<=>[]|.
bool is_forbidden_byte(char c);

// Where each byte of one typed component goes under the 8.3 rules: at
// most 8 bytes before the dot, a dot put in front of a ninth byte, at
// most 3 bytes after the dot and the rest dropped, a second dot refused.
// Bytes come upper-cased; the caller deals with separators and with a
// component that begins with a dot.
class ComponentLayout {
 public:
  enum class Place : uint8_t {
    append,            // the byte goes on the end
    append_after_dot,  // a dot first, then the byte
    drop,              // dropped without notice
    refuse,            // a second dot
  };
  Place place(char byte);

 private:
  bool has_dot_ = false;
  size_t before_dot_ = 0;
  size_t after_dot_ = 0;
};

// A path component as DOS compares it: "README." and "README" are one
// name, so a trailing dot goes.
std::string_view without_trailing_dot(std::string_view component);

// A component as a DOS directory entry holds it, its blank-padded
// fields read back: blanks at the end of the name or of the extension
// are padding, and a dot with nothing after it goes ("OUT ." is "OUT",
// "AB .TXT" is "AB.TXT"); an inner blank stays ("B C"). Letter case
// stays as it is.
std::string entry_form(std::string_view component);

// A path component as it is looked up in a folder's DOS names: its
// entry form, upper case.
std::string lookup_form(std::string_view component);

// Where the last component of `path` begins: just after its last "\\"
// or "/", 0 when it has none.
size_t last_component_start(std::string_view path);

// Takes the next folder on the way off `rest` (a path after its drive
// and leading separator) with the separator after it, and gives its
// lookup form ("" for an empty one, as in "A\\\\B"); nullopt, leaving
// `rest` as it is, when what is left is the last component.
std::optional<std::string> take_folder(std::string_view& rest);

// Whether `component` (upper case, trailing dot gone) is a name a DOS
// folder may hold: 1 to 8 bytes, then at most one dot and 1 to 3 bytes;
// no byte below 0x20, no separator, wildcard or any of "+,:;<=>[]|.
bool is_valid_component(std::string_view component);

// The devices DOS names in every folder.
enum class DosDevice : uint8_t { nul, con, prn, aux, com1, com2, com3, com4, lpt1, lpt2, lpt3 };
inline constexpr size_t dos_device_count = 11;

// The name DOS gives `device`: "NUL", "CON", "PRN", "AUX", "COM1" to
// "COM4", "LPT1" to "LPT3".
std::string_view device_name(DosDevice device);

// The device that `component` (upper case) names by its part before any
// dot: NUL, CON, PRN, AUX, COM1-COM4, LPT1-LPT3; nullopt for the rest.
std::optional<DosDevice> device_of(std::string_view component);
bool is_device_name(std::string_view component);
// A device name with no extension: it names the device always, whatever
// the folder holds. With an extension it names the device only where no
// entry of the folder has that name (FolderNames::names_device).
bool is_bare_device_name(std::string_view component);

// The DOS name of a host entry whose own name, upper-cased, already is
// a valid component in its entry form (no padding blank, no trailing
// dot) that is not a bare device name; nullopt otherwise.
std::optional<std::string> own_dos_name(std::string_view host_name);

// What typing `host_name` gives after the DOS name rules: upper case, a
// dot put in front of a ninth byte, the extension cut to 3 bytes
// ("Documents" -> "DOCUMENT.S", "notes.markdown" -> "NOTES.MAR");
// nullopt where those rules refuse the name (a second dot, a leading
// dot, a forbidden byte).
std::optional<std::string> shortened_form(std::string_view host_name);

// The host name of a file made under the DOS name `component` (its
// lookup form): the entry form of `spelling` where that is the very
// name in other letter case ("Clean.txt" for "CLEAN.TXT"), `component`
// itself otherwise. No padding blank and no trailing dot reach the host.
std::string created_host_name(std::string_view component, std::string_view spelling);

// The numbered short name `number` of a host name, in the NAME~1.EXT
// manner: leading dots, blanks and inner dots dropped, bytes DOS
// refuses made "_", the stem cut so that "~N" fits in 8 bytes, the last
// extension cut to 3 bytes.
std::string numbered_name(std::string_view host_name, unsigned number);

// The part of a numbered name that does not depend on the number; two
// host names with equal stems draw their numbers from one sequence.
std::string numbered_stem(std::string_view host_name);

// DOS find-first matching of a DOS name against the pattern `pattern`
// (upper case), as on the 8+3 blank-padded fields: "?" takes any byte
// of its place, padding included, "*" fills the rest of its field with
// "?", bytes after a "*" in the same field are ignored. A pattern
// without a dot has an empty extension field ("README" does not match
// "README.TXT"), except "*" alone, which is taken as "*.*".
// `compare` tells two bytes (one-byte names) apart as the host's
// folders do; byte for byte when none is given.
bool matches_pattern(std::string_view pattern, std::string_view dos_name,
                     int (*compare)(std::string_view, std::string_view) = nullptr);

}  // namespace despacer::dos_names
