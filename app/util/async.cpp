/*
 * Leaves the wording of a caught exception to failureText().
 */
#include "app/util/async.h"

#include "app/util/failure.h"

namespace corvane::Internal {

QString describeException(std::exception_ptr error)
{
    return failureText(error);
}

} // namespace corvane::Internal
