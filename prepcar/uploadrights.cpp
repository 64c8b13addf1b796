#include "prepcar/uploadrights.h"

#include <acl/libacl.h>
#include <sys/acl.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr mode_t ReadWrite = 06;

mode_t CreationMask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

mode_t PermsOf(acl_entry_t entry) {
  acl_permset_t set = nullptr;
  if (::acl_get_permset(entry, &set) != 0) return 0;
  return (::acl_get_perm(set, ACL_READ) == 1 ? 04 : 0) | (::acl_get_perm(set, ACL_WRITE) == 1 ? 02 : 0) |
         (::acl_get_perm(set, ACL_EXECUTE) == 1 ? 01 : 0);
}

bool SetPerms(acl_entry_t entry, mode_t perms) {
  acl_permset_t set = nullptr;
  if (::acl_get_permset(entry, &set) != 0 || ::acl_clear_perms(set) != 0) return false;
  if ((perms & 04) != 0 && ::acl_add_perm(set, ACL_READ) != 0) return false;
  if ((perms & 02) != 0 && ::acl_add_perm(set, ACL_WRITE) != 0) return false;
  return ::acl_set_permset(entry, set) == 0;
}

// The image's ACL (one made of its mode where it has none) turned into the upload's.
// `group` and `others` are what the group class and the others may have at most.
bool Narrow(acl_t acl, bool sameGroup, mode_t group, mode_t others) {
  const bool masked = [&] {
    acl_entry_t e = nullptr;
    for (int which = ACL_FIRST_ENTRY; ::acl_get_entry(acl, which, &e) == 1; which = ACL_NEXT_ENTRY) {
      acl_tag_t tag = ACL_UNDEFINED_TAG;
      if (::acl_get_tag_type(e, &tag) == 0 && tag == ACL_MASK) return true;
    }
    return false;
  }();
  acl_entry_t e = nullptr;
  for (int which = ACL_FIRST_ENTRY; ::acl_get_entry(acl, which, &e) == 1; which = ACL_NEXT_ENTRY) {
    acl_tag_t tag = ACL_UNDEFINED_TAG;
    if (::acl_get_tag_type(e, &tag) != 0) return false;
    mode_t perms = PermsOf(e) & ReadWrite;
    switch (tag) {
      case ACL_USER_OBJ:
        perms = ReadWrite;
        break;
      case ACL_GROUP_OBJ:
        // The image's group's rights go to no other group; under a mask, the mask
        // narrows them.
        perms = sameGroup ? perms & (masked ? ReadWrite : group) : 0;
        break;
      case ACL_MASK:
        perms &= group;
        break;
      case ACL_OTHER:
        perms &= others;
        break;
      default:  // a named user or group: as on the image, never more
        break;
    }
    if (!SetPerms(e, perms)) return false;
  }
  return true;
}

// What the mode says of an ACL, for a file system that has no ACLs: the group class
// is the owning group's rights under the mask.
mode_t ModeOf(acl_t acl) {
  mode_t user = 0, group = 0, mask = 07, other = 0;
  acl_entry_t e = nullptr;
  for (int which = ACL_FIRST_ENTRY; ::acl_get_entry(acl, which, &e) == 1; which = ACL_NEXT_ENTRY) {
    acl_tag_t tag = ACL_UNDEFINED_TAG;
    if (::acl_get_tag_type(e, &tag) != 0) continue;
    if (tag == ACL_USER_OBJ) user = PermsOf(e);
    if (tag == ACL_GROUP_OBJ) group = PermsOf(e);
    if (tag == ACL_MASK) mask = PermsOf(e);
    if (tag == ACL_OTHER) other = PermsOf(e);
  }
  return (user << 6) | ((group & mask) << 3) | other;
}

bool Fail(int& error) {
  error = errno;
  return false;
}

}  // namespace

bool GiveUploadRights(int upload, int image, const struct stat& imageStatus, const struct stat* older, int& error) {
  // Made without rights for anybody but its owner until they are set here.
  if (::fchmod(upload, S_IRUSR | S_IWUSR) != 0) return Fail(error);
  (void)::fchown(upload, static_cast<uid_t>(-1), imageStatus.st_gid);
  struct stat made {};
  if (::fstat(upload, &made) != 0) return Fail(error);
  mode_t allowed = ~CreationMask();
  if (older != nullptr && older->st_uid == made.st_uid) allowed &= older->st_mode;
  const mode_t group = (allowed >> 3) & ReadWrite, others = allowed & ReadWrite;

  acl_t acl = ::acl_get_fd(image);
  // An image where the file system keeps no ACL (nor any extended attribute): its mode
  // says all it allows.
  if (acl == nullptr && (errno == ENOTSUP || errno == EOPNOTSUPP)) acl = ::acl_from_mode(imageStatus.st_mode);
  if (acl == nullptr) return Fail(error);
  bool given = Narrow(acl, made.st_gid == imageStatus.st_gid, group, others);
  if (!given) error = errno;
  else if (::acl_set_fd(upload, acl) != 0) {
    // No ACLs here: none came from the directory either, and the mode says it all.
    given = (errno == ENOTSUP || errno == EOPNOTSUPP) && ::fchmod(upload, ModeOf(acl)) == 0;
    if (!given) error = errno;
  }
  ::acl_free(acl);
  return given;
}
