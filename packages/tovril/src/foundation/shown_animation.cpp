#include "packages/tovril/src/foundation/shown_animation.h"

#include "packages/tovril/src/foundation/animation_controller.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace tovril {
namespace {

// Follows the widget's Show and Hide events, which Qt also sends when an ancestor is shown or
// hidden. A hidden child of the widget that the link is.
class ShownRepeat final : public QObject {
public:
    ShownRepeat(AnimationController* controller, QWidget* widget)
        : QObject(widget)
        , m_controller(controller)
        , m_widget(widget)
    {
        widget->installEventFilter(this);
    }

    [[nodiscard]] AnimationController* controller() const { return m_controller; }

    void sync()
    {
        if (!m_controller)
            return;
        if (m_widget->isVisible()) {
            if (!m_controller->isAnimating())
                m_controller->repeat();
        } else {
            m_controller->stop();
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
            sync();
        return false;
    }

private:
    QPointer<AnimationController> m_controller;
    QWidget* m_widget;
};

} // namespace

void repeatWhileShown(AnimationController* controller, QWidget* widget)
{
    if (!controller || !widget)
        return;
    ShownRepeat* link = nullptr;
    for (QObject* child : widget->children()) {
        auto* candidate = child ? dynamic_cast<ShownRepeat*>(child) : nullptr;
        if (candidate && candidate->controller() == controller)
            link = candidate;
    }
    if (!link)
        link = new ShownRepeat(controller, widget);
    // A run asked for anew (a changed lap time) starts over when it may run at all.
    controller->stop();
    link->sync();
}

} // namespace tovril
