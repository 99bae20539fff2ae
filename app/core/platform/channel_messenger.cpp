/*
 * Holds one process-wide messenger pointer, a QPointer that reads as null once the object it
 * points to is destroyed.
 */
#include "core/platform/channel_messenger.h"

namespace kivora {

namespace {

QPointer<engine::AppMessenger>& current()
{
    static QPointer<engine::AppMessenger> messenger;
    return messenger;
}

} // namespace

void ChannelMessenger::setMessenger(engine::AppMessenger* messenger)
{
    current() = messenger;
}

engine::AppMessenger* ChannelMessenger::messenger()
{
    return current().data();
}

} // namespace kivora
