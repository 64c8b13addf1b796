#include "platform/console/errorreason.h"

#include <cerrno>
#include <string_view>

#include "platform/console/inplacelock.h"
#include "platform/console/replacefile.h"

namespace {

struct Reason {
  int error;
  std::string_view text;
};

// The failures a file of the current directory meets; any other is told by its number.
constexpr Reason Reasons[] = {
    {0, "trasferimento incompleto"},
    {EIO, "errore di input/output"},
    {EACCES, "permesso negato"},
    {EPERM, "operazione non permessa"},
    {ENOSPC, "spazio esaurito sul disco"},
    {EDQUOT, "quota del disco superata"},
    {EFBIG, "file troppo grande"},
    {EROFS, "file system in sola lettura"},
    {EISDIR, "\x8A una directory"},
    {ENOTDIR, "non \x8A una directory"},
    {ENOENT, "file o directory inesistente"},
    {EEXIST, "il file esiste gi\x85"},
    {ELOOP, "troppi collegamenti simbolici"},
    {ENAMETOOLONG, "nome troppo lungo"},
    {EMFILE, "troppi file aperti"},
    {ENFILE, "troppi file aperti nel sistema"},
    {ENOMEM, "memoria esaurita"},
    {ETXTBSY, "file in uso"},
    {ENXIO, "dispositivo inesistente"},
    {ENODEV, "dispositivo inesistente"},
    {EINVAL, "argomento non valido"},
    {EBADF, "descrittore di file non valido"},
    {ESTALE, "file non pi\x97 disponibile"},
    {ESPIPE, "posizionamento impossibile (non \x8A un file normale)"},
    {EWOULDBLOCK, "risorsa temporaneamente non disponibile"},
    {EPIPE, "pipe interrotta: chi leggeva ha chiuso"},
    {EBUSY, "dispositivo o risorsa occupata"},
    {EXDEV, "su un altro file system"},
    {EMLINK, "troppi collegamenti"},
    {EOPNOTSUPP, "operazione non supportata dal file system"},
    {EINTR, "chiamata di sistema interrotta"},
    {ETIMEDOUT, "tempo scaduto"},
    {ENOLCK, "nessun lock disponibile"},
    {ENOTEMPTY, "directory non vuota"},
    {ForeignLink, "collegamento simbolico di un altro utente: non seguito"},
    {ReadersHeldOn, "in lettura da troppo tempo"},
};

}  // namespace

std::string ErrorReason(int errnoValue) {
  for (const Reason& r : Reasons)
    if (r.error == errnoValue) return std::string(r.text);
  return "errore n. " + std::to_string(errnoValue);
}
