#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

namespace embedder {

// Native widgets that the host side makes (a browser view, for one) and the application's views
// show. The native half keeps ownership; the registry hands out integer handles, starting at 1.
class NativeViewRegistry {
public:
    [[nodiscard]] qint64 registerView(QWidget* view);
    // The widget under `handle`, or null when it was never registered, was removed or is gone.
    [[nodiscard]] QWidget* view(qint64 handle) const;
    bool unregisterView(qint64 handle);
    [[nodiscard]] int count() const { return int(m_views.size()); }

private:
    qint64 m_nextHandle = 1;
    QHash<qint64, QPointer<QWidget>> m_views;
};

// The application's place for one native view: it lays the registered widget out inside itself
// and gives it back (hidden, without a parent) when it shows another handle or goes away, so the
// native half can still delete it.
class NativeViewHost : public QWidget {
    Q_OBJECT
public:
    explicit NativeViewHost(NativeViewRegistry& registry, QWidget* parent = nullptr);
    ~NativeViewHost() override;

    // Returns false when no widget is registered under `handle`; the host then shows nothing.
    bool setHandle(qint64 handle);
    [[nodiscard]] qint64 handle() const { return m_handle; }
    [[nodiscard]] QWidget* embedded() const { return m_embedded; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void release();

    NativeViewRegistry& m_registry;
    qint64 m_handle = 0;
    QPointer<QWidget> m_embedded;
};

} // namespace embedder
