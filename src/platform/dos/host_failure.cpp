// HostError              DOS answer               extended error
// ---------------------  -----------------------  --------------------
// not_found              2 (last component),      same as the answer
//                        3 (folder on the way)
// bad_path               3 path not found         3
// access_denied          5 access denied          5
// invalid_handle         6 invalid handle         6
// exists                 5                        80 file exists
// sharing_violation      5                        32 sharing violation
// lock_violation         5                        33 lock violation
// no_room_for_entry      5                        82 cannot make entry
// too_many_open          4 no handle left         4
// no_memory              8 not enough memory      8
// invalid                1 invalid function       1
// write_protected        notice write_protected   19
// no_unit                notice unknown_unit      20
// not_ready              notice drive_not_ready   21
//                        (device_not_ready on a character device)
// unknown_medium         notice unknown_medium    26
// out_of_paper           notice out_of_paper      28
// write_fault            notice write_fault       29
// failure                notice disk_failure      31 general failure
//                        (device_failure on a character device)
#include "platform/dos/host_failure.h"

namespace despacer {
namespace {

// Extended errors no service looks at, which only this table gives.
constexpr uint16_t not_ready = 21;
constexpr uint16_t unknown_medium = 26;
constexpr uint16_t out_of_paper = 28;
constexpr uint16_t write_fault = 29;

}  // namespace

DosFailure dos_failure(HostError error, HostErrorPlace place) {
  switch (error) {
    case HostError::not_found:
      return refused(place.missing, place.missing);
    case HostError::bad_path:
      return refused(dos::path_not_found, dos::path_not_found);
    case HostError::access_denied:
      return refused(dos::access_denied, extended::access_denied);
    case HostError::invalid_handle:
      return refused(dos::invalid_handle, dos::invalid_handle);
    case HostError::exists:
      return refused(dos::access_denied, extended::file_exists);
    case HostError::sharing_violation:
      return refused(dos::access_denied, extended::sharing_violation);
    case HostError::lock_violation:
      return refused(dos::access_denied, extended::lock_violation);
    case HostError::no_room_for_entry:
      return refused(dos::access_denied, extended::cannot_make_entry);
    case HostError::too_many_open:
      return refused(dos::no_handle_left, dos::no_handle_left);
    case HostError::no_memory:
      return refused(dos::not_enough_memory, dos::not_enough_memory);
    case HostError::invalid:
      return refused(dos::invalid_function, dos::invalid_function);
    case HostError::write_protected:
      return critical(CriticalNotice::write_protected, extended::write_protected);
    case HostError::no_unit:
      return critical(CriticalNotice::unknown_unit, extended::unknown_unit);
    case HostError::not_ready:
      return critical(place.character_device ? CriticalNotice::device_not_ready
                                             : CriticalNotice::drive_not_ready,
                      not_ready);
    case HostError::unknown_medium:
      return critical(CriticalNotice::unknown_medium, unknown_medium);
    case HostError::out_of_paper:
      return critical(CriticalNotice::out_of_paper, out_of_paper);
    case HostError::write_fault:
      return critical(CriticalNotice::write_fault, write_fault);
    case HostError::none:
    case HostError::interrupted:
    case HostError::failure:
      break;
  }
  return critical(place.character_device ? CriticalNotice::device_failure
                                         : CriticalNotice::disk_failure,
                  extended::general_failure);
}

}  // namespace despacer
