/*
 * Emits a change signal on request until dispose() sets a flag that nothing here clears.
 */
#include "embedder/change_notifier.h"

namespace embedder {

ChangeNotifier::ChangeNotifier(QObject* parent)
    : QObject(parent)
{
}

void ChangeNotifier::notifyListeners()
{
    if (!m_disposed)
        emit changed();
}

void ChangeNotifier::dispose() { m_disposed = true; }

} // namespace embedder
