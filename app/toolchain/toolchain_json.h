#pragma once

#include "app/util/json.h"

namespace corvane::Internal {

// Numeric equality as the toolchain's files mean it: 2 and 2.0 match, "2" and true do not.
[[nodiscard]] inline bool jsonNumberEquals(const Json* value, qint64 expected)
{
    if (!value)
        return false;
    if (value->is_number_integer() || value->is_number_unsigned())
        return value->get<qint64>() == expected;
    if (value->is_number_float())
        return value->get<double>() == static_cast<double>(expected);
    return false;
}

} // namespace corvane::Internal
