#pragma once

#include <QObject>

#include <functional>
#include <utility>
#include <vector>

class QKeyEvent;

namespace embedder {

// The application's physical keyboard: handlers that see every key press and release a window of
// the application receives, before any widget in it does and before focus decides where the key
// goes, so that application-wide keys work wherever the focus is. Handlers are asked in the order
// they were added; the first that answers true has handled the key, and no widget receives it.
class HardwareKeyboard final : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<bool(const QKeyEvent& event)>;

    // The process's keyboard; it watches the application's windows once a handler is added.
    [[nodiscard]] static HardwareKeyboard& instance();

    // Returns the id that removes the handler again.
    [[nodiscard]] quint64 addHandler(Handler handler);
    void removeHandler(quint64 id);
    [[nodiscard]] int handlerCount() const { return int(m_handlers.size()); }

    // Offers a key event to the handlers; true when one of them handled it.
    bool dispatch(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    HardwareKeyboard() = default;

    struct Entry {
        quint64 id;
        Handler handler;
    };
    std::vector<Entry> m_handlers;
    quint64 m_nextId = 1;
    bool m_watching = false;
};

// A handler that is removed when this goes away.
class HardwareKeyHandler {
public:
    HardwareKeyHandler() = default;
    explicit HardwareKeyHandler(HardwareKeyboard::Handler handler);
    HardwareKeyHandler(const HardwareKeyHandler&) = delete;
    HardwareKeyHandler& operator=(const HardwareKeyHandler&) = delete;
    HardwareKeyHandler(HardwareKeyHandler&& other) noexcept
        : m_id(std::exchange(other.m_id, 0))
    {
    }
    HardwareKeyHandler& operator=(HardwareKeyHandler&& other) noexcept
    {
        if (this != &other) {
            remove();
            m_id = std::exchange(other.m_id, 0);
        }
        return *this;
    }
    ~HardwareKeyHandler() { remove(); }

    void remove();

private:
    quint64 m_id = 0;
};

} // namespace embedder
