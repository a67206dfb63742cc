// The run-time error numbers and the other end codes that this system
// raises. An end code's high byte is its class, its low byte its number;
// the message catalogue also holds texts for codes raised nowhere here.
#pragma once

#include <cstdint>

namespace despacer {

namespace error {
inline constexpr uint16_t illegal_function_call = 5;
inline constexpr uint16_t out_of_memory = 7;
inline constexpr uint16_t out_of_string_space = 14;
inline constexpr uint16_t device_timeout = 24;
inline constexpr uint16_t device_fault = 25;
inline constexpr uint16_t out_of_paper = 27;
inline constexpr uint16_t bad_file_name_or_number = 52;
inline constexpr uint16_t file_not_found = 53;
inline constexpr uint16_t bad_file_mode = 54;
inline constexpr uint16_t file_already_open = 55;
inline constexpr uint16_t device_io_error = 57;
inline constexpr uint16_t disk_full = 61;
inline constexpr uint16_t input_past_end = 62;
inline constexpr uint16_t bad_record_number = 63;
inline constexpr uint16_t bad_file_name = 64;
inline constexpr uint16_t too_many_files = 67;
inline constexpr uint16_t device_unavailable = 68;
inline constexpr uint16_t permission_denied = 70;
inline constexpr uint16_t disk_not_ready = 71;
inline constexpr uint16_t disk_media_error = 72;
inline constexpr uint16_t path_file_access_error = 75;
inline constexpr uint16_t path_not_found = 76;
}  // namespace error

namespace end_code {
inline constexpr uint16_t normal = 0x0000;
inline constexpr uint16_t user_break = 0x800D;
inline constexpr uint16_t programmed_stop = 0x9006;
// Start-up failure: no room for what the run needs before it starts.
inline constexpr uint16_t no_room_at_start = 0x9802;
}  // namespace end_code

}  // namespace despacer
