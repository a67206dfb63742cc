/*
 * Translates DOS error codes, extended errors and device notices into the error numbers a run
 * raises. A first open may answer with a next step instead of an error: create the file, or try it
 * write-only. Separate tables then cover a reopen, a create and a write-only open that are refused
 * in turn, because the same DOS code means a different error at each step.
 */
#include "services/text_file_errors.h"

#include "services/error_numbers.h"

namespace despacer {

namespace {

// A missing extended error matches neither code, so denied_error then gives the path/file access
// error.
bool is_conflict(ExtendedError extended) {
  return extended == extended::sharing_violation ||
         extended == extended::lock_violation;
}

uint16_t denied_error(ExtendedError extended) {
  return is_conflict(extended) ? error::permission_denied
                               : error::path_file_access_error;
}

// Input and output are one column of the tables; every mode that opens
// for reading and writing is the append column.
bool opens_read_write(OpenMode mode) {
  return mode != OpenMode::input && mode != OpenMode::output;
}

// Only builds the answer, raising nothing itself; the other next steps carry error 0.
OpenRefusal raise(uint16_t error) { return {OpenRefusal::Next::raise, error}; }

}  // namespace

uint16_t notice_error(CriticalNotice notice) {
  switch (notice) {
    case CriticalNotice::sharing_conflict:
    case CriticalNotice::write_protected: return error::permission_denied;
    case CriticalNotice::unknown_unit: return error::device_unavailable;
    case CriticalNotice::out_of_paper: return error::out_of_paper;
    case CriticalNotice::write_fault: return error::device_fault;
    case CriticalNotice::drive_not_ready: return error::disk_not_ready;
    case CriticalNotice::unknown_medium: return error::disk_media_error;
    case CriticalNotice::device_not_ready: return error::device_timeout;
    // No notice also ends as a device I/O error, so callers must rule out none first, as
    // host_failure_error does.
    case CriticalNotice::none:
    case CriticalNotice::disk_failure:
    case CriticalNotice::device_failure: break;
  }
  return error::device_io_error;
}

// A notice outranks the code; 0 means that neither decides and the tables below still apply.
uint16_t host_failure_error(const DosAnswer& answer) {
  if (answer.notice != CriticalNotice::none) return notice_error(answer.notice);
  if (answer.code == dos::not_enough_memory) return error::out_of_memory;
  return 0;
}

OpenRefusal first_open_refusal(OpenMode mode, uint16_t code, ExtendedError extended) {
  switch (code) {
    case dos::path_not_found: return raise(error::path_not_found);
    // Only input needs an existing file; every other mode goes on to create it.
    case dos::file_not_found:
      if (mode == OpenMode::input) return raise(error::file_not_found);
      return {OpenRefusal::Next::create, 0};
    case dos::access_denied:
      // The extended error is not looked at here; write_only_refusal weighs it if that try is
      // denied too.
      if (opens_read_write(mode)) return {OpenRefusal::Next::write_only_try, 0};
      return raise(denied_error(extended));
    default:
      switch (mode) {
        case OpenMode::input: return raise(error::file_not_found);
        case OpenMode::output: return raise(error::too_many_files);
        default: return raise(error::path_file_access_error);
      }
  }
}

// A file still not found is an error in every mode here, never another create, so opening cannot
// circle between the two steps.
OpenRefusal reopen_refusal(OpenMode mode, uint16_t code, ExtendedError extended) {
  if (code == dos::access_denied) return first_open_refusal(mode, code, extended);
  if (code == dos::file_not_found) return raise(error::file_not_found);
  return raise(opens_read_write(mode) ? error::path_file_access_error
                                      : error::too_many_files);
}

uint16_t create_refusal(OpenMode mode, uint16_t code, ExtendedError extended) {
  if (code == dos::access_denied) {
    // The mode plays no part in a denied create: a missing extended error counts like
    // cannot_make_entry, and any other gives the access error.
    return !extended || extended == extended::cannot_make_entry
               ? error::too_many_files
               : error::path_file_access_error;
  }
  return opens_read_write(mode) ? error::path_file_access_error
                                : error::too_many_files;
}

uint16_t write_only_refusal(uint16_t code, ExtendedError extended) {
  if (code == dos::access_denied) return denied_error(extended);
  if (code == dos::file_not_found) return error::file_not_found;
  return error::path_file_access_error;
}

uint16_t transfer_refusal(ExtendedError extended, bool character_device) {
  return character_device ? error::device_io_error : denied_error(extended);
}

}  // namespace despacer
