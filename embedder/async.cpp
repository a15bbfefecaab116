/*
 * Forwards to failureText, so async.h's templates need not include failure.h.
 */
#include "embedder/async.h"

#include "embedder/failure.h"

namespace embedder::Internal {

QString describeException(std::exception_ptr error) { return failureText(error); }

} // namespace embedder::Internal
