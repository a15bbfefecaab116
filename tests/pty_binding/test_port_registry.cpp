/*
 * Exercises the singleton PortRegistry, which queues messages posted under a port number and hands
 * them to the attached listener on the application's event loop. A test opens a port, posts from
 * its own or other threads, and turns the loop with settle or waitUntil before checking what
 * arrived. Because the registry outlives the single test, ports are closed again at the end.
 */
#include "packages/termwell/lib/port_registry.h"
#include "tests/pty_binding/binding_support.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace termwell {
using corvane::test::settle;
using corvane::test::waitUntil;

namespace {

// The slot types matter: std::get throws if a slot is read as another type than the one stored, so
// the first is read as 32 bits and the second as 64.
NativeMessage message(std::int32_t a, std::int64_t b = 0) { return { a, b }; }

std::int32_t first(const NativeMessage& m) { return std::get<std::int32_t>(m.at(0)); }

} // namespace

TEST(binding_registry, holds_messages_posted_before_attach_and_delivers_them_in_order)
{
    PortRegistry& registry = PortRegistry::instance();
    const std::int64_t port = registry.open();
    ASSERT_TRUE(registry.post(port, message(1)));
    ASSERT_TRUE(registry.post(port, message(2)));
    // Turns the loop while nobody listens: the two messages must survive this, not be dropped.
    settle();

    std::vector<std::int32_t> seen;
    registry.attach(port, [&](NativeMessage&& m) { seen.push_back(first(m)); });
    EXPECT_TRUE(seen.empty()) << "delivery happens on the loop, never inside attach";
    ASSERT_TRUE(registry.post(port, message(3)));
    settle();
    EXPECT_EQ(seen, (std::vector<std::int32_t> { 1, 2, 3 }));
    registry.close(port);
}

TEST(binding_registry, refuses_posts_to_unknown_and_closed_ports_and_never_reuses_ids)
{
    PortRegistry& registry = PortRegistry::instance();
    const std::int64_t port = registry.open();
    registry.close(port);
    EXPECT_FALSE(registry.post(port, message(1)));
    EXPECT_FALSE(registry.post(-5, message(1)));
    const std::int64_t next = registry.open();
    // A larger number, not just a free one, keeps a late post to the old port from reaching the
    // new owner.
    EXPECT_GT(next, port);
    EXPECT_TRUE(registry.isOpen(next));
    registry.close(next);
    EXPECT_FALSE(registry.isOpen(next));
}

TEST(binding_registry, copies_bytes_and_text_before_post_returns)
{
    PortRegistry& registry = PortRegistry::instance();
    const std::int64_t port = registry.open();
    QByteArray bytes("abc");
    QString text = QStringLiteral("xyz");
    ASSERT_TRUE(registry.post(port, { std::int32_t(3), bytes, text }));
    // The originals change after post but before delivery, so the message must still hold abc and
    // xyz, not Zbc and Qyz.
    bytes[0] = 'Z';
    text[0] = u'Q';
    NativeMessage got;
    registry.attach(port, [&](NativeMessage&& m) { got = std::move(m); });
    settle();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(std::get<QByteArray>(got[1]), QByteArray("abc"));
    EXPECT_EQ(std::get<QString>(got[2]), QStringLiteral("xyz"));
    registry.close(port);
}

TEST(binding_registry, a_listener_closing_its_port_stops_the_rest_of_the_queue)
{
    PortRegistry& registry = PortRegistry::instance();
    const std::int64_t port = registry.open();
    for (int i = 1; i <= 5; ++i)
        ASSERT_TRUE(registry.post(port, message(i)));
    std::vector<std::int32_t> seen;
    // Closing from inside the running listener must take effect at once: 3, 4 and 5 are already
    // queued and are dropped.
    registry.attach(port, [&](NativeMessage&& m) {
        seen.push_back(first(m));
        if (first(m) == 2)
            registry.close(port);
    });
    settle();
    EXPECT_EQ(seen, (std::vector<std::int32_t> { 1, 2 }));
    EXPECT_FALSE(registry.post(port, message(6)));
}

TEST(binding_registry, keeps_each_threads_posting_order_under_concurrent_posts)
{
    PortRegistry& registry = PortRegistry::instance();
    const std::int64_t port = registry.open();
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    // One list per posting thread. The lists and the total are touched only on the loop's thread
    // and need no lock, unlike the refusal count, which the posting threads raise.
    std::vector<std::vector<std::int64_t>> seen(kThreads);
    int total = 0;
    registry.attach(port, [&](NativeMessage&& m) {
        // A failed assertion leaves just this lambda, so the message goes uncounted and the wait
        // below times out.
        ASSERT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        seen[static_cast<std::size_t>(first(m))].push_back(std::get<std::int64_t>(m[1]));
        ++total;
    });
    std::atomic<int> refused = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop variable moves on while the
        // thread runs.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                if (!registry.post(port, message(t, i)))
                    ++refused;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_TRUE(waitUntil([&] { return total == kThreads * kPerThread; }));
    EXPECT_EQ(refused.load(), 0);
    // Threads may interleave freely, but within one thread the values must run from 0 to 1999
    // without gap or swap.
    for (const auto& sequence : seen) {
        ASSERT_EQ(sequence.size(), static_cast<std::size_t>(kPerThread));
        for (int i = 0; i < kPerThread; ++i)
            ASSERT_EQ(sequence[static_cast<std::size_t>(i)], i);
    }
    registry.close(port);
}

} // namespace termwell
