#include "embedder/hardware_keyboard.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <algorithm>

namespace embedder {

HardwareKeyboard& HardwareKeyboard::instance()
{
    static HardwareKeyboard* keyboard = new HardwareKeyboard;
    return *keyboard;
}

quint64 HardwareKeyboard::addHandler(Handler handler)
{
    if (!m_watching && QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
        m_watching = true;
    }
    const quint64 id = m_nextId++;
    m_handlers.push_back(Entry { id, std::move(handler) });
    return id;
}

void HardwareKeyboard::removeHandler(quint64 id)
{
    std::erase_if(m_handlers, [id](const Entry& entry) { return entry.id == id; });
}

bool HardwareKeyboard::dispatch(const QKeyEvent& event)
{
    // A handler may add or remove handlers (its view goes away): ask a copy, skipping the ones
    // removed meanwhile.
    const std::vector<Entry> handlers = m_handlers;
    for (const Entry& entry : handlers) {
        const bool present = std::any_of(m_handlers.begin(), m_handlers.end(),
            [&](const Entry& current) { return current.id == entry.id; });
        if (present && entry.handler(event))
            return true;
    }
    return false;
}

bool HardwareKeyboard::eventFilter(QObject* watched, QEvent* event)
{
    // A key reaches the window first and is then passed on to the focused widget and its
    // parents, each time through the application's filters: only its arrival at the window is
    // one key.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && watched->isWindowType()
        && !m_handlers.empty()) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (dispatch(*key)) {
            key->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

HardwareKeyHandler::HardwareKeyHandler(HardwareKeyboard::Handler handler)
    : m_id(HardwareKeyboard::instance().addHandler(std::move(handler)))
{
}

void HardwareKeyHandler::remove()
{
    if (m_id)
        HardwareKeyboard::instance().removeHandler(m_id);
    m_id = 0;
}

} // namespace embedder
