// host error           DOS answer               extended error
// -------------------  -----------------------  --------------------
// ENOENT               2 (last component),      same as the answer
//                      3 (folder on the way)
// ENOTDIR, ELOOP,      3 path not found         3
//   ENAMETOOLONG
// EACCES, EPERM,       5 access denied          5
//   EISDIR, EBADF
// EEXIST               5                        80 file exists
// ETXTBSY, EBUSY       5                        32 sharing violation
// EAGAIN, EDEADLK,     5                        33 lock violation
//   ENOLCK
// ENOSPC, EDQUOT       5                        82 cannot make entry
// EMFILE, ENFILE       4 no handle left         4
// ENOMEM               8 not enough memory      8
// EINVAL, ESPIPE,      1 invalid function       1
//   EOVERFLOW
// EROFS                notice write_protected   19
// ENXIO, ENODEV        notice unknown_unit      20
// EIO, anything else   notice disk_failure      31 general failure
//                      (device_failure on a character device)
//
// Not in the table, because the caller deals with them: an
// interruption (interrupted.h); ENOSPC, EDQUOT and EFBIG on a write are
// the short write of a full disk.
#include "platform/posix/error_map.h"

#include <cerrno>

namespace despacer {

DosFailure dos_failure(int host_error, HostErrorPlace place) {
  switch (host_error) {
    case ENOENT:
      return refused(place.missing, place.missing);
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return refused(dos::path_not_found, dos::path_not_found);
    case EACCES:
    case EPERM:
    case EISDIR:
    case EBADF:
      return refused(dos::access_denied, extended::access_denied);
    case EEXIST:
      return refused(dos::access_denied, extended::file_exists);
    case ETXTBSY:
    case EBUSY:
      return refused(dos::access_denied, extended::sharing_violation);
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EDEADLK:
    case ENOLCK:
      return refused(dos::access_denied, extended::lock_violation);
    case ENOSPC:
    case EDQUOT:
      return refused(dos::access_denied, extended::cannot_make_entry);
    case EMFILE:
    case ENFILE:
      return refused(dos::no_handle_left, dos::no_handle_left);
    case ENOMEM:
      return refused(dos::not_enough_memory, dos::not_enough_memory);
    case EINVAL:
    case ESPIPE:
    case EOVERFLOW:
      return refused(dos::invalid_function, dos::invalid_function);
    case EROFS:
      return critical(CriticalNotice::write_protected, extended::write_protected);
    case ENXIO:
    case ENODEV:
      return critical(CriticalNotice::unknown_unit, extended::unknown_unit);
    default:
      return critical(place.character_device ? CriticalNotice::device_failure
                                             : CriticalNotice::disk_failure,
                      extended::general_failure);
  }
}

}  // namespace despacer
