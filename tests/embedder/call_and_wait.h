#pragma once

#include "embedder/method_channel.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace corvane::test {

// Calls `method` on `channel` and runs the loop until the answer arrives; a missing answer fails
// the test and reads as an error "no_reply".
inline embedder::MethodResult callAndWait(
    embedder::MethodChannel& channel, const QString& method, const embedder::Value& arguments = {})
{
    std::optional<embedder::MethodResult> result;
    channel.invokeMethod(method, arguments, [&](embedder::MethodResult r) { result = std::move(r); });
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, 5000))
        << "no answer to " << method.toStdString();
    return result.value_or(embedder::MethodResult::error(QStringLiteral("no_reply")));
}

} // namespace corvane::test
