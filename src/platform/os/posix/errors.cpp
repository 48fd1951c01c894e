#include "platform/os/posix/errors.h"

#include <errno.h>

// The one table from errno to the code Windows reports for the same fault.
DWORD WindowsError(int error) {
    switch (error) {
    case 0: return 0;
    case ENOENT: return 2;        // ERROR_FILE_NOT_FOUND
    case EMFILE:
    case ENFILE: return 4;        // ERROR_TOO_MANY_OPEN_FILES
    case EACCES:
    case EPERM: return 5;         // ERROR_ACCESS_DENIED
    case EBADF: return 6;         // ERROR_INVALID_HANDLE
    case ENOMEM: return 8;        // ERROR_NOT_ENOUGH_MEMORY
    case EROFS: return 19;        // ERROR_WRITE_PROTECT
    case EIO: return 23;          // ERROR_CRC: a device that failed to transfer
    case ENXIO:
    case ENODEV: return 21;       // ERROR_NOT_READY
    case EAGAIN: return 232;      // ERROR_NO_DATA: a non-blocking pipe with nothing
    case ENOSPC: return 112;      // ERROR_DISK_FULL
    case EDQUOT: return 1295;     // ERROR_DISK_QUOTA_EXCEEDED
    case EFBIG: return 223;       // ERROR_FILE_TOO_LARGE
    case EPIPE: return 232;       // ERROR_NO_DATA: the reader has gone
    case EINVAL: return 87;       // ERROR_INVALID_PARAMETER
    case EISDIR: return 5;        // ERROR_ACCESS_DENIED, as Windows says for a folder
    case ECONNRESET: return 64;   // ERROR_NETNAME_DELETED
    case ETIMEDOUT: return 121;   // ERROR_SEM_TIMEOUT
    default: return 31;           // ERROR_GEN_FAILURE: a device fault of no known kind
    }
}
