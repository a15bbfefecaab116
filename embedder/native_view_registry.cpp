/*
 * Gives widgets integer handles and lets a host widget borrow one by its handle, parenting it to
 * itself while shown and detaching it before another takes its place.
 */
#include "embedder/native_view_registry.h"

#include <QResizeEvent>

namespace embedder {

qint64 NativeViewRegistry::registerView(QWidget* view)
{
    const qint64 handle = m_nextHandle++;
    m_views.insert(handle, QPointer<QWidget>(view));
    return handle;
}

QWidget* NativeViewRegistry::view(qint64 handle) const { return m_views.value(handle).data(); }

bool NativeViewRegistry::unregisterView(qint64 handle) { return m_views.remove(handle) > 0; }

NativeViewHost::NativeViewHost(NativeViewRegistry& registry, QWidget* parent)
    : QWidget(parent)
    , m_registry(registry)
{
}

// Detaching has to happen here: the QWidget destructor deletes the children that remain, and the
// embedded widget is not the host's to delete.
NativeViewHost::~NativeViewHost() { release(); }

bool NativeViewHost::setHandle(qint64 handle)
{
    release();
    // Kept even when the lookup fails, so handle() then names the requested view while embedded()
    // is null.
    m_handle = handle;
    QWidget* view = m_registry.view(handle);
    if (!view)
        return false;
    m_embedded = view;
    view->setParent(this);
    view->setGeometry(rect());
    view->show();
    return true;
}

void NativeViewHost::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_embedded)
        m_embedded->setGeometry(rect());
}

void NativeViewHost::release()
{
    // Another host may have taken the widget since; it must not be hidden or pulled out of there.
    if (m_embedded && m_embedded->parentWidget() == this) {
        m_embedded->hide();
        m_embedded->setParent(nullptr);
    }
    m_embedded = nullptr;
    m_handle = 0;
}

} // namespace embedder
