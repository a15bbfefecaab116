/*
 * Connects one listener to the change signal of several notifiers and gathers the connections in a
 * single registration, so that they end together.
 */
#include "app/util/listenable.h"

namespace corvane {

ListenerRegistration listenToAll(
    std::initializer_list<const ChangeNotifier*> notifiers, QObject* context, std::function<void()> listener)
{
    std::vector<QMetaObject::Connection> connections;
    for (const ChangeNotifier* notifier : notifiers)
        connections.push_back(QObject::connect(notifier, &ChangeNotifier::changed, context, listener));
    return ListenerRegistration(std::move(connections));
}

} // namespace corvane
