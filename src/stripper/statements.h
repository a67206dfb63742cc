// The statements of the blank stripper that check for the keyboard's
// requests, each by name with the number that a report's address shows
// for it. The numbers are fixed here, once and for all, so that no edit
// of the logic's source changes a report. Each statement keeps its own
// number: a break taken at its check, or an error raised while it runs,
// is reported at that number.
#pragma once

#include "services/run_ends.h"

namespace despacer::statement {

// The usage, when no name was given.
inline constexpr StatementId test_for_no_names{0x0025};
inline constexpr StatementId show_usage_line{0x0026};
inline constexpr StatementId show_default_output_line{0x0027};
inline constexpr StatementId show_refusal_line{0x0028};
inline constexpr StatementId end_after_usage{0x002A};

// The help and version switches, where no file bears their name.
inline constexpr StatementId test_for_host_help_switch{0x0058};
inline constexpr StatementId test_for_switch{0x0059};
inline constexpr StatementId end_after_version{0x005A};

// The banner.
inline constexpr StatementId set_version{0x0033};
inline constexpr StatementId show_banner_title{0x0034};
inline constexpr StatementId show_banner_maker{0x0035};
inline constexpr StatementId show_banner_see_also{0x003A};

// The command text.
inline constexpr StatementId take_command_tail{0x0040};
inline constexpr StatementId take_command_leading_blanks{0x004E};
inline constexpr StatementId take_command_trailing_blanks{0x004F};
inline constexpr StatementId squeeze_command_blanks{0x0050};

// The split into the two names.
inline constexpr StatementId search_command_blank{0x006E};
inline constexpr StatementId test_command_blank{0x0070};
inline constexpr StatementId take_input_name{0x0071};
inline constexpr StatementId take_output_name{0x0072};
inline constexpr StatementId take_whole_command_as_input{0x0075};
inline constexpr StatementId take_default_output_name{0x0076};

// The file checks and openings.
inline constexpr StatementId look_for_input{0x0080};
inline constexpr StatementId test_input_missing_or_empty{0x0082};
inline constexpr StatementId close_empty_input{0x0083};
inline constexpr StatementId refuse_input{0x0084};
inline constexpr StatementId stop_for_input{0x0088};
inline constexpr StatementId test_input_open_for_reading{0x008C};
inline constexpr StatementId close_looked_at_input{0x008D};
inline constexpr StatementId open_input{0x008E};
inline constexpr StatementId close_output_slot{0x0091};
inline constexpr StatementId test_old_default_output{0x0092};
inline constexpr StatementId delete_old_default_output{0x0093};
inline constexpr StatementId look_at_output{0x0096};
inline constexpr StatementId test_output_has_data{0x0097};
inline constexpr StatementId refuse_output{0x0098};
inline constexpr StatementId close_before_output_stop{0x009C};
inline constexpr StatementId stop_for_output{0x009D};
inline constexpr StatementId close_looked_at_output{0x009F};
inline constexpr StatementId open_output{0x00A0};
inline constexpr StatementId show_stripping_line{0x00A2};
inline constexpr StatementId show_input_name{0x00A3};
inline constexpr StatementId show_output_name{0x00A4};
inline constexpr StatementId clear_counts{0x00A5};

// The stripping loop, once for every line.
inline constexpr StatementId test_end_of_input{0x00AD};
inline constexpr StatementId count_line{0x00AE};
inline constexpr StatementId read_line{0x00AF};
inline constexpr StatementId take_leading_blanks{0x00B1};
inline constexpr StatementId take_trailing_blanks{0x00B2};
inline constexpr StatementId take_inner_blanks{0x00B4};
inline constexpr StatementId test_line_empty{0x00BB};
inline constexpr StatementId count_empty_line{0x00BC};
inline constexpr StatementId write_line{0x00BE};

// The statistics and the normal end.
inline constexpr StatementId close_files{0x00C8};
inline constexpr StatementId show_statistics_title{0x00C9};
inline constexpr StatementId show_total_count{0x00CA};
inline constexpr StatementId show_left_count{0x00CB};
inline constexpr StatementId show_mid_count{0x00CC};
inline constexpr StatementId show_right_count{0x00CD};
inline constexpr StatementId show_empty_count{0x00CE};
inline constexpr StatementId test_default_output{0x00CF};
inline constexpr StatementId warn_default_output{0x00D0};
inline constexpr StatementId end_normally{0x00D3};

}  // namespace despacer::statement
