// The reasons the boxes and the messages give: each failure a file operation of ours
// can meet in the system's own words, never a bare number, and no two causes told
// alike (ENOTDIR is not ENOENT, a full disk is not a quota).
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>

#include "platform/console/errorreason.h"
#include "platform/console/inplacelock.h"

namespace {

constexpr int Named[] = {0,      EIO,    EACCES, EPERM,   ENOSPC,     EDQUOT,  EFBIG,     EROFS,  EISDIR,
                         ENOTDIR, ENOENT, EEXIST, ELOOP,   ENAMETOOLONG, EMFILE, ENFILE,   ENOMEM, ETXTBSY,
                         ENXIO,  EINVAL, EBADF,  ESTALE,  EWOULDBLOCK, EPIPE,  EBUSY,     EXDEV,  EMLINK,
                         EOPNOTSUPP, EINTR, ETIMEDOUT, ENOLCK, ENOTEMPTY, ESPIPE, ReadersHeldOn};

TEST(ErrorReason, EachFailureHasWordsOfItsOwn) {
  std::map<std::string, int> told;
  for (int error : Named) {
    const std::string reason = ErrorReason(error);
    SCOPED_TRACE(std::to_string(error) + ": " + reason);
    EXPECT_EQ(reason.rfind("errore n.", 0), std::string::npos);
    auto [at, fresh] = told.emplace(reason, error);
    EXPECT_TRUE(fresh) << "told as " << at->second << " is";
  }
  EXPECT_EQ(ErrorReason(ENOTDIR), "non \x8A una directory");
  EXPECT_EQ(ErrorReason(12345), "errore n. 12345");
}

}  // namespace
