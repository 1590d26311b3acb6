// The installed cancel check.
#include "toolbox/user_cancel.h"

namespace {
UserCancelCheck gCheck = nullptr;
CancelPoll gPoll = nullptr;
}

// With no check installed the null test ends it, and the answer is false.
bool UserCancelled() { return gCheck && gCheck(); }

UserCancelCheck setUserCancelCheck(UserCancelCheck check) {
    const UserCancelCheck old = gCheck;
    gCheck = check;
    return old;
}

bool pollUserCancel(bool keysCancel, bool mouseCancels) { return gPoll && gPoll(keysCancel, mouseCancels); }

// Handing back the replaced poll lets a caller restore it later.
CancelPoll setCancelPoll(CancelPoll poll) {
    const CancelPoll old = gPoll;
    gPoll = poll;
    return old;
}
