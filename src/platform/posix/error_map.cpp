// errno                          HostError
// -----------------------------  ------------------
// 0                              none
// ENOENT                         not_found
// ENOTDIR, ELOOP, ENAMETOOLONG   bad_path
// EACCES, EPERM, EISDIR, EBADF   access_denied
// EEXIST                         exists
// ETXTBSY, EBUSY                 sharing_violation
// EAGAIN, EDEADLK, ENOLCK        lock_violation
// ENOSPC, EDQUOT                 no_room_for_entry
// EMFILE, ENFILE                 too_many_open
// ENOMEM                         no_memory
// EINVAL, ESPIPE, EOVERFLOW      invalid
// EROFS                          write_protected
// ENXIO, ENODEV                  no_unit
// EIO, anything else             failure
//
// Not in the table, because the caller deals with them: an
// interruption (interrupted.h); ENOSPC, EDQUOT and EFBIG on a write are
// the short write of a full disk.
#include "platform/posix/error_map.h"

#include <cerrno>

namespace despacer {

HostError host_error_of(int host_error) {
  switch (host_error) {
    case 0:
      return HostError::none;
    case ENOENT:
      return HostError::not_found;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return HostError::bad_path;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EBADF:
      return HostError::access_denied;
    case EEXIST:
      return HostError::exists;
    case ETXTBSY:
    case EBUSY:
      return HostError::sharing_violation;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EDEADLK:
    case ENOLCK:
      return HostError::lock_violation;
    case ENOSPC:
    case EDQUOT:
      return HostError::no_room_for_entry;
    case EMFILE:
    case ENFILE:
      return HostError::too_many_open;
    case ENOMEM:
      return HostError::no_memory;
    case EINVAL:
    case ESPIPE:
    case EOVERFLOW:
      return HostError::invalid;
    case EROFS:
      return HostError::write_protected;
    case ENXIO:
    case ENODEV:
      return HostError::no_unit;
    default:
      return HostError::failure;
  }
}

}  // namespace despacer
