#pragma once
// The base of the narrow views screens take: a view whose values change, and the registration
// that ends a listener. It stands at the bottom so that views of every layer share it.

#include "app/util/change_notifier.h"

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

namespace corvane {

// A listener added to a view; ends with remove() or when it is destroyed, and never outlives the
// context object it was added with.
class ListenerRegistration {
public:
    ListenerRegistration() = default;
    explicit ListenerRegistration(std::vector<QMetaObject::Connection> connections)
        : m_connections(std::move(connections))
    {
    }
    ListenerRegistration(ListenerRegistration&& other) noexcept
        : m_connections(std::exchange(other.m_connections, {}))
    {
    }
    ListenerRegistration& operator=(ListenerRegistration&& other) noexcept
    {
        if (this != &other) {
            remove();
            m_connections = std::exchange(other.m_connections, {});
        }
        return *this;
    }
    ListenerRegistration(const ListenerRegistration&) = delete;
    ListenerRegistration& operator=(const ListenerRegistration&) = delete;
    ~ListenerRegistration() { remove(); }

    void remove()
    {
        for (const QMetaObject::Connection& connection : m_connections)
            QObject::disconnect(connection);
        m_connections.clear();
    }
    [[nodiscard]] bool isActive() const { return !m_connections.empty(); }

private:
    std::vector<QMetaObject::Connection> m_connections;
};

// Calls `listener` in `context` whenever any of `notifiers` notifies.
[[nodiscard]] ListenerRegistration listenToAll(
    std::initializer_list<const ChangeNotifier*> notifiers, QObject* context, std::function<void()> listener);

// A view whose values change; a listener re-reads them.
class Listenable {
public:
    virtual ~Listenable() = default;
    [[nodiscard]] virtual ListenerRegistration addListener(QObject* context, std::function<void()> listener)
        = 0;
};

} // namespace corvane
