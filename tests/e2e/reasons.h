#pragma once
// The system's reasons as the I/O error report gives them, in Italian and UTF-8 (the
// tests' locale): the sysop's words for the failures the tests provoke.
#include <cerrno>
#include <string>

namespace reasons {

inline std::string Reason(int error) {
  switch (error) {
    case 0: return "trasferimento incompleto";
    case EIO: return "errore di input/output";
    case EACCES: return "permesso negato";
    case EPERM: return "operazione non permessa";
    case ENOSPC: return "spazio esaurito sul disco";
    case EDQUOT: return "quota del disco superata";
    case EFBIG: return "file troppo grande";
    case EROFS: return "file system in sola lettura";
    case EISDIR: return "\xC3\xA8 una directory";
    case ENOTDIR: return "non \xC3\xA8 una directory";
    case ENOENT: return "file o directory inesistente";
    case ELOOP: return "troppi collegamenti simbolici";
    case ENXIO: return "dispositivo inesistente";
    case EBADF: return "descrittore di file non valido";
    default: return "errore n. " + std::to_string(error);
  }
}

}  // namespace reasons
