// Compiled by the build's check of the channel's handler types (CheckCompileFailure.cmake):
// as it stands it must compile; with KELVARA_NAME_QUALIFIED_HANDLER defined it names a handler
// for a const or reference form of a message type and must not.
#include "platform/qt/Channel.h"

namespace {

struct WM_CHECKED_MESSAGE {
    int value = 0;
};

}  // namespace

void NameHandlers(kelvara::Inbox& inbox) {
#if !defined(KELVARA_NAME_QUALIFIED_HANDLER)
    inbox.On<WM_CHECKED_MESSAGE>([](WM_CHECKED_MESSAGE& message) { message.value = 1; });
#else
    inbox.On<KELVARA_NAME_QUALIFIED_HANDLER>([](const WM_CHECKED_MESSAGE& message) { (void)message; });
#endif
}
