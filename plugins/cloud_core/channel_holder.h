#pragma once

#include "event_channel.h"
#include "method_channel.h"

#include <QObject>

#include <memory>
#include <vector>

namespace kivora::plugins::cloud {

// Channel objects of one plugin; they live as long as their owner.
class ChannelHolder final : public QObject {
public:
    using QObject::QObject;
    std::vector<std::unique_ptr<MethodChannel>> methods;
    std::vector<std::unique_ptr<EventChannel>> events;
};

} // namespace kivora::plugins::cloud
