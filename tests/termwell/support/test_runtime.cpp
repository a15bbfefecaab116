/*
 * Plays the part of the runtime that the library posts to. install() hands over a table with
 * post(), and each message posted becomes an Event stored under its port. post() and the waiting
 * tests share one mutex and one condition variable, so events may come from any thread. A port
 * accepts posts only after openPort(), and no longer after refuse().
 */
#include "support/test_runtime.h"

#include <algorithm>
#include <sstream>

namespace termwell::test {

std::string Event::errorText() const
{
    std::ostringstream out;
    out << int32At(1) << "/" << int32At(2) << "/" << int64At(3) << " " << textAt(4);
    return out.str();
}

TestRuntime& TestRuntime::instance()
{
    // Never destroyed: detached library threads may still post while the process ends.
    static auto* runtime = new TestRuntime;
    return *runtime;
}

void TestRuntime::install()
{
    // The tables are static because api keeps a pointer to entries. The posting function sits in
    // the second row, so taking the first one blindly would yield null.
    static const PtyRuntimeEntry entries[] = {
        { "unrelated_entry", nullptr },
        { PTY_RUNTIME_POST_ARRAY, reinterpret_cast<void*>(&TestRuntime::post) },
    };
    static const PtyRuntimeApi api { PTY_RUNTIME_API_MAJOR, 0, 2, entries };
    pty_initialize_runtime_api(const_cast<PtyRuntimeApi*>(&api));
}

int32_t TestRuntime::post(int64_t port, const PtyArrayMessage* message)
{
    // Built before the lock is taken, with strings and bytes copied, so the stored event does not
    // depend on the sender's memory.
    Event event;
    for (uint32_t i = 0; i < message->count; ++i) {
        const PtyRuntimeValue& value = message->values[i];
        switch (value.kind) {
        case PTY_VALUE_INT32:
            event.values.emplace_back(value.value.int32Value);
            break;
        case PTY_VALUE_INT64:
            event.values.emplace_back(value.value.int64Value);
            break;
        case PTY_VALUE_STRING:
            event.values.emplace_back(std::string(value.value.string));
            break;
        case PTY_VALUE_BYTES:
            event.values.emplace_back(std::vector<uint8_t>(
                value.value.bytes.data, value.value.bytes.data + value.value.bytes.length));
            break;
        default:
            // One unknown kind rejects the whole message; a partly filled event is never stored.
            return 0;
        }
    }
    TestRuntime& runtime = instance();
    std::lock_guard lock(runtime.m_mutex);
    // Looks up with count(), since operator[] would open the port by creating its list.
    if (runtime.m_refused.count(port) || !runtime.m_events.count(port))
        return 0;
    runtime.m_events[port].push_back(std::move(event));
    // All ports share this condition variable, so waking a single thread could pick one that waits
    // for another port.
    runtime.m_changed.notify_all();
    return 1;
}

int64_t TestRuntime::openPort()
{
    std::lock_guard lock(m_mutex);
    int64_t port = m_nextPort++;
    // Creates the empty list that marks the port as open for post().
    m_events[port];
    return port;
}

void TestRuntime::refuse(int64_t port)
{
    std::lock_guard lock(m_mutex);
    m_refused.insert(port);
}

std::vector<Event> TestRuntime::events(int64_t port)
{
    std::lock_guard lock(m_mutex);
    return m_events[port];
}

std::vector<int32_t> TestRuntime::codes(int64_t port)
{
    std::vector<int32_t> result;
    for (const Event& event : events(port))
        result.push_back(event.code());
    return result;
}

bool TestRuntime::waitFor(int64_t port, const std::function<bool(const std::vector<Event>&)>& condition,
    std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    // The condition runs with m_mutex held. It must use the list it is given: calling events() or
    // codes() from it would lock the same mutex again.
    return m_changed.wait_for(lock, timeout, [&] { return condition(m_events[port]); });
}

bool TestRuntime::waitForCode(int64_t port, int32_t code, std::chrono::milliseconds timeout)
{
    return waitFor(
        port,
        [code](const std::vector<Event>& events) {
            return std::any_of(
                events.begin(), events.end(), [code](const Event& e) { return e.code() == code; });
        },
        timeout);
}

} // namespace termwell::test
