#pragma once

#include "app/util/failure.h"

namespace corvane {

// The runner connection failed: "The runner is not connected.", "The runner closed the
// connection." or the message of the runner's own error reply.
class RunnerConnectionException : public Failure {
public:
    using Failure::Failure;
};

// Discovery cannot go on: several server packages, or no socket path within the byte limit.
class RunnerDiscoveryException : public Failure {
public:
    using Failure::Failure;
};

// The runner socket could not be opened or belongs to another user.
class RunnerSocketException : public Failure {
public:
    using Failure::Failure;
};

// The runner did not answer within a time limit.
class RunnerTimeoutException : public Failure {
public:
    using Failure::Failure;
};

} // namespace corvane
