// How host file names become DOS names: which names already are one,
// the form the user gets by typing a long name through the 8.3 rules,
// the numbered short names for the rest, the device names and the
// find-first pattern match. Pure byte rules, no host calls.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace despacer::dos_names {

// a-z to A-Z; every other byte stays.
std::string upper_ascii(std::string_view name);

// A path component as DOS compares it: "README." and "README" are one
// name, so a trailing dot goes.
std::string_view without_trailing_dot(std::string_view component);

// Whether `component` (upper case, trailing dot gone) is a name a DOS
// folder may hold: 1 to 8 bytes, then at most one dot and 1 to 3 bytes;
// no byte below 0x20, no separator, wildcard or any of "+,:;<=>[]|.
bool is_valid_component(std::string_view component);

// NUL, CON, PRN, AUX, COM1-COM4, LPT1-LPT3, with any extension: DOS
// opens the device whatever folder the name is in. Upper case expected.
bool is_device_name(std::string_view component);

// The DOS name of a host entry whose own name, upper-cased, already is
// a valid component that is not a device; nullopt otherwise.
std::optional<std::string> own_dos_name(std::string_view host_name);

// What typing `host_name` gives after the DOS name rules: upper case, a
// dot put in front of a ninth byte, the extension cut to 3 bytes
// ("Documents" -> "DOCUMENT.S", "notes.markdown" -> "NOTES.MAR");
// nullopt where those rules refuse the name (a second dot, a leading
// dot, a forbidden byte).
std::optional<std::string> shortened_form(std::string_view host_name);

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
bool matches_pattern(std::string_view pattern, std::string_view dos_name);

}  // namespace despacer::dos_names
