#pragma once

#include <memory>

namespace corvane {

class CloudPublishRun;

// What the publish button uses of cloud publishing: the run in progress, or a new one started.
class CloudPublisher {
public:
    virtual ~CloudPublisher() = default;
    virtual std::shared_ptr<CloudPublishRun> start() = 0;
};

} // namespace corvane
