// A runtime for the library without the application: a posting function that keeps a copy of
// every event per port, and can refuse posts to a port as a closed port would.
#pragma once

#include "termwell.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace termwell::test {

using Value = std::variant<int32_t, int64_t, std::string, std::vector<uint8_t>>;

struct Event {
    std::vector<Value> values;

    [[nodiscard]] int32_t code() const { return std::get<int32_t>(values.at(0)); }
    [[nodiscard]] int32_t int32At(size_t index) const { return std::get<int32_t>(values.at(index)); }
    [[nodiscard]] int64_t int64At(size_t index) const { return std::get<int64_t>(values.at(index)); }
    [[nodiscard]] const std::string& textAt(size_t index) const
    {
        return std::get<std::string>(values.at(index));
    }
    [[nodiscard]] const std::vector<uint8_t>& bytesAt(size_t index) const
    {
        return std::get<std::vector<uint8_t>>(values.at(index));
    }
    // For the four error events: domain, kind, code, message.
    [[nodiscard]] std::string errorText() const;
};

class TestRuntime {
public:
    static TestRuntime& instance();

    // Hands the posting function to the library once.
    static void install();
    static int32_t post(int64_t port, const PtyArrayMessage* message);

    int64_t openPort();
    void refuse(int64_t port);
    [[nodiscard]] std::vector<Event> events(int64_t port);
    [[nodiscard]] std::vector<int32_t> codes(int64_t port);
    // Waits (for real processes and threads, never a limit of the library) until `condition`
    // holds for the port's events.
    bool waitFor(int64_t port, const std::function<bool(const std::vector<Event>&)>& condition,
        std::chrono::milliseconds timeout = std::chrono::seconds(30));
    bool waitForCode(
        int64_t port, int32_t code, std::chrono::milliseconds timeout = std::chrono::seconds(30));

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int64_t m_nextPort = 1000;
    std::map<int64_t, std::vector<Event>> m_events;
    std::set<int64_t> m_refused;
};

} // namespace termwell::test
