#pragma once

// A panel of content next to a trigger, opened and closed by a controller that belongs to
// whoever made it. The panel fades and scales in, takes the keyboard focus while open (and
// gives it back when it closes), and closes on Escape and on a press outside its tap group.

#include "packages/tovril/src/foundation/animation_controller.h"
#include "packages/tovril/src/foundation/scope.h"
#include "packages/tovril/src/theme/components/decoration.h"
#include "packages/tovril/src/theme/components/record_kinds.h"
#include "packages/tovril/src/utils/pointer_router.h"
#include "packages/tovril/src/widgets/decorator.h"
#include "packages/tovril/src/widgets/portal.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace tovril {

class TovrilAnimate;

class TovrilPopoverController : public QObject {
    Q_OBJECT
public:
    explicit TovrilPopoverController(QObject* parent = nullptr, bool open = false);

    [[nodiscard]] bool isOpen() const { return m_open; }
    void show() { setOpen(true); }
    void hide() { setOpen(false); }
    void toggle() { setOpen(!m_open); }
    // Notifies only when the value changes.
    void setOpen(bool open);

signals:
    void changed();

private:
    bool m_open;
};

// The open panel: the popover's decorated surface. Escape closes the popover it belongs to;
// Tab and the up and down arrows move the focus among the panel's own controls, round in a
// circle, never out of the panel.
class TovrilPopoverPanel final : public TovrilDecorator {
    Q_OBJECT
public:
    TovrilPopoverPanel(TovrilPopoverController* controller, QWidget* content);

    [[nodiscard]] QWidget* content() const { return m_content; }
    // The panel's focusable controls in focus order.
    [[nodiscard]] QList<QWidget*> focusables() const;
    // Moves the focus to the next (or previous) focusable control, round in a circle; false
    // when the panel has none.
    bool moveFocus(bool next);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QPointer<TovrilPopoverController> m_controller;
    QPointer<QWidget> m_content;
};

class TovrilPopover : public QWidget {
    Q_OBJECT
public:
    // Builds the panel's content; `context` is the popover.
    using ContentBuilder = std::function<QWidget*(QWidget* context)>;

    struct Options {
        // None: the popover theme's.
        std::optional<TovrilAnchorBase> anchor {};
        std::optional<Insets> padding {};
        // Merged over the popover theme's.
        std::optional<TovrilDecoration> decoration {};
        // The tap group of the panel; none: one of the popover's own.
        TovrilGroupId groupId {};
        // The hover group of the panel; none: no group.
        TovrilGroupId areaGroupId {};
        // Puts the trigger into the panel's tap group (a press on it is not outside).
        bool includeChildInTapRegion = false;
        // None: the popover theme's.
        std::optional<Duration> reverseDuration {};
        // Whether the open panel takes the keyboard focus (sub-menus opened by hover do not).
        bool takesFocus = true;
    };

    TovrilPopover(QWidget* child, ContentBuilder contentBuilder, TovrilPopoverController* controller,
        Options options, QWidget* parent = nullptr);
    TovrilPopover(QWidget* child, ContentBuilder contentBuilder, TovrilPopoverController* controller,
        QWidget* parent = nullptr);
    ~TovrilPopover() override;

    [[nodiscard]] TovrilPopoverController* controller() const { return m_controller; }
    // Another controller: the popover follows it from now on.
    void setController(TovrilPopoverController* controller);
    void setOptions(Options options);
    [[nodiscard]] const Options& options() const { return m_options; }
    [[nodiscard]] TovrilGroupId groupId() const;

    [[nodiscard]] QWidget* child() const;
    [[nodiscard]] TovrilPortal* portal() const { return m_portal; }
    // The panel while it is on screen (also during the closing run).
    [[nodiscard]] TovrilPopoverPanel* panel() const;
    [[nodiscard]] AnimationController* animationController() const { return m_animation; }
    // Whether the panel is on screen: from the start of an opening to the end of a closing.
    [[nodiscard]] bool isShown() const { return m_shown; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void onPopoverToggle();
    void onAnimationStatusChanged(AnimationStatus status);
    void syncReverseDuration();
    void syncChildTapRegion();
    QWidget* buildPanel(QWidget* context);
    void returnFocus();

    QPointer<TovrilPopoverController> m_controller;
    QMetaObject::Connection m_controllerConnection;
    ContentBuilder m_contentBuilder;
    Options m_options;
    AnimationController* m_animation;
    TovrilPortal* m_portal;
    QPointer<TovrilPopoverPanel> m_panel;
    QPointer<QObject> m_childTapRegion;
    QPointer<QWidget> m_focusBeforeOpening;
    TovrilGroupId m_defaultGroupId;
    bool m_shown = false;
};

} // namespace tovril
