// The installed cancel check.
#include "toolbox/user_cancel.h"

namespace {
UserCancelCheck gCheck = nullptr;
}

bool UserCancelled() { return gCheck && gCheck(); }

UserCancelCheck setUserCancelCheck(UserCancelCheck check) {
    const UserCancelCheck old = gCheck;
    gCheck = check;
    return old;
}
