/*
 * Turns a button's arguments, the theme and its current states into what is drawn, and turns
 * pointer, key and accessibility input into the press action. Hover, press, focus and disabled
 * changes are written to a states controller; its changed signal leads to refresh(), which calls
 * resolveButton() and hands the result to the decorator, the text and icon scopes, the gesture
 * detector and the slide animation. setArgs() replaces the whole argument record, and the
 * single-value setters go through it. The icon button adds a translation of its own arguments into
 * button arguments, redone when the theme changes.
 */
#include "packages/tovril/src/widgets/button.h"

#include "packages/tovril/src/foundation/effect_layer.h"
#include "packages/tovril/src/utils/callback.h"
#include "packages/tovril/src/utils/geometry.h"
#include "packages/tovril/src/widgets/building_blocks.h"
#include "packages/tovril/src/widgets/decorator.h"
#include "packages/tovril/src/widgets/icon.h"
#include "packages/tovril/src/widgets/text.h"
#include "packages/tovril/src/widgets/theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QKeyEvent>

#include <cmath>
#include <limits>

namespace tovril {

const TovrilButtonTheme& buttonThemeFor(const TovrilThemeData& theme, TovrilButtonVariant variant)
{
    switch (variant) {
    case TovrilButtonVariant::destructive:
        return theme.destructiveButtonTheme();
    case TovrilButtonVariant::outline:
        return theme.outlineButtonTheme();
    case TovrilButtonVariant::secondary:
        return theme.secondaryButtonTheme();
    case TovrilButtonVariant::ghost:
        return theme.ghostButtonTheme();
    case TovrilButtonVariant::link:
        return theme.linkButtonTheme();
    // Primary leaves the switch and shares the final return with a value outside the enum. With no
    // default label, compilers that check enum switches can report a newly added variant.
    case TovrilButtonVariant::primary:
        break;
    }
    return theme.primaryButtonTheme();
}

// Most settings fall through the same chain: the argument, the variant's theme, the size's entry,
// then a constant. With no height in the arguments or the variant and 36 in the size entry, the
// height is 36. Padding and icon size skip the variant's theme and go from the argument straight
// to the size entry. The function changes nothing, so it can be called just to look at a result.
ResolvedButton resolveButton(
    const TovrilButtonArgs& args, const TovrilThemeData& theme, const TovrilStates& states)
{
    const TovrilButtonTheme& t = buttonThemeFor(theme, args.variant);
    const TovrilButtonSize size = args.size.value_or(t.size.value_or(TovrilButtonSize::regular));
    const TovrilButtonSizesTheme& sizes = t.sizesTheme ? *t.sizesTheme : theme.buttonSizesTheme();
    // A size without an entry gives an empty one, so the constants below apply. A height that ends
    // at 0 makes sizeHint() take the content's height and also turns the press slide off.
    const TovrilButtonSizeTheme entry = sizes.entryFor(size).value_or(TovrilButtonSizeTheme {});

    ResolvedButton r;
    r.height = args.height.value_or(t.height.value_or(entry.height.value_or(0)));
    r.width = args.width ? args.width : t.width ? t.width : entry.width;
    r.padding = args.padding.value_or(entry.padding.value_or(Insets::zero()));
    r.iconSize = args.iconSize.value_or(entry.iconSize.value_or(16));
    r.gap = args.gap.value_or(t.gap.value_or(0));
    r.textStyle = args.textStyle ? args.textStyle : t.textStyle;
    // The argument's decoration is merged over the theme's, so the caller needs to give only the
    // parts that differ.
    r.decoration = t.decoration.value_or(TovrilDecoration {}).merge(args.decoration);
    r.mainAxisAlignment = t.mainAxisAlignment.value_or(MainAxisAlignment::center);
    r.crossAxisAlignment = t.crossAxisAlignment.value_or(CrossAxisAlignment::center);
    r.textDirection = t.textDirection;
    r.hoverStrategies = t.hoverStrategies.value_or(theme.hoverStrategies());
    r.longPressDuration = t.longPressDuration;
    r.expands = args.expands.value_or(t.expands.value_or(false));
    r.pressSlide = t.pressedOffset ? t.pressedOffset->dy : 1.0;
    r.pressDuration = t.pressAnimationDuration.value_or(Duration(100'000));

    const bool pressed = states.contains(TovrilState::pressed);
    const bool hovered = states.contains(TovrilState::hovered);
    const bool enabled = !states.contains(TovrilState::disabled);
    r.cursor = enabled ? t.cursor.value_or(MouseCursor::click) : MouseCursor::deferring;

    const std::optional<Color> rest = args.foregroundColor ? args.foregroundColor : t.foregroundColor;
    const std::optional<Color> hoverForeground
        = args.hoverForegroundColor ? args.hoverForegroundColor : t.hoverForegroundColor;
    const std::optional<Color> pressedForeground
        = args.pressedForegroundColor ? args.pressedForegroundColor : t.pressedForegroundColor;
    // While hovered only the hover colours are looked up, not the resting ones. If neither source
    // has one, the background stays empty and the body keeps the colour of its decoration.
    r.background = hovered ? (args.hoverBackgroundColor ? args.hoverBackgroundColor : t.hoverBackgroundColor)
                           : (args.backgroundColor ? args.backgroundColor : t.backgroundColor);
    // The pressed colour wins over the hover colour, since a button pressed with the mouse is
    // normally hovered too. Without a pressed colour, pressing leaves the hover or resting colour
    // in place.
    r.foreground = (pressedForeground && pressed) ? pressedForeground : hovered ? hoverForeground : rest;
    r.decorationColor = rest;
    r.textDecoration = hovered ? t.hoverTextDecoration : t.textDecoration;

    // The background and the theme's shadows go on last, so they replace those of the merged
    // decoration, including ones given in the argument's decoration.
    r.body = r.decoration;
    if (r.background)
        r.body.color = r.background;
    if (t.shadows)
        r.body.shadows = t.shadows;
    // A button without onPressed does not slide, though it still takes the pressed state. With a
    // pressedOffset whose dy is 2 the body goes down 2 pixels, and without a pressedOffset 1
    // pixel.
    r.slide = (pressed && enabled && args.onPressed && r.height != 0) ? r.pressSlide : 0;
    return r;
}

// Colour and line decoration overwrite whatever the resolved text style holds, because they depend
// on the state; its other fields are kept. The line takes the resting colour, so it does not
// follow the text's hover or pressed colour.
TextStyle labelStyleOf(const ResolvedButton& resolved)
{
    TextStyle text = resolved.textStyle.value_or(TextStyle {});
    text.color = resolved.foreground;
    text.decoration = resolved.textDecoration;
    text.decorationColor = resolved.decorationColor;
    text.decorationStyle = TextDecorationStyle::solid;
    return text;
}

namespace {

// What accessibility tools see of a button: a push button named by its label, which can be
// pressed unless disabled.
class ButtonAccessible final : public QAccessibleWidget {
public:
    explicit ButtonAccessible(TovrilButton* button)
        : QAccessibleWidget(button, QAccessible::Button)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            // A name set on the widget wins over the label, which gives an icon-only button
            // something to announce.
            const QString name = button()->accessibleName();
            return name.isEmpty() ? button()->labelText() : name;
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        const bool enabled = button()->args().enabled;
        // Read from the arguments because TovrilButton::setEnabled hides QWidget's function and
        // leaves Qt's own enabled flag, which the base class reports, as it was.
        s.disabled = !enabled;
        s.focusable = enabled;
        s.pressed = button()->statesController()->contains(TovrilState::pressed);
        return s;
    }

    QStringList actionNames() const override
    {
        return button()->args().enabled ? QStringList { pressAction() } : QStringList {};
    }

    // The action is checked again here, since a tool may ask for it after the button was disabled.
    // It may also delete the button, so nothing is read after the call.
    void doAction(const QString& action) override
    {
        if (action == pressAction() && button()->args().enabled)
            runFromCopy(button()->args().onPressed);
    }

private:
    [[nodiscard]] TovrilButton* button() const { return static_cast<TovrilButton*>(widget()); }
};

// The cast also matches subclasses such as the icon button. Returning null for other objects lets
// Qt go on to its other factories.
QAccessibleInterface* buttonAccessibleFactory(const QString&, QObject* object)
{
    if (auto* button = qobject_cast<TovrilButton*>(object))
        return new ButtonAccessible(button);
    return nullptr;
}

void installButtonAccessible()
{
    // The static's initialiser runs once per process, when the first button is built, so later
    // buttons do not install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(buttonAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

// Zero, infinity and NaN all count as not set, and sizeHint() then uses the content's size on that
// axis.
bool isSet(double value) { return value != 0 && std::isfinite(value); }

} // namespace

TovrilButton::TovrilButton(
    TovrilButtonArgs args, QWidget* child, QWidget* leading, QWidget* trailing, QWidget* parent)
    : QWidget(parent)
    , m_args(std::move(args))
{
    build(child, leading, trailing);
}

TovrilButton::TovrilButton(
    TovrilButtonArgs args, const QString& label, QWidget* leading, QWidget* trailing, QWidget* parent)
    : QWidget(parent)
    , m_args(std::move(args))
{
    // The label has no parent yet; applyLayout() adds it to the row's layout, which makes it a
    // child of the row.
    auto* text = new TovrilText(label);
    text->setAlignment(Qt::AlignCenter);
    build(text, leading, trailing);
}

TovrilButton::~TovrilButton()
{
    // Qt still sends focus-out and leave events while the widget goes away; they must not
    // reach the states after they are gone.
    disconnect(m_statesConnection);
    disconnect(m_focusable, nullptr, this, nullptr);
    // Empty options drop the callbacks that capture this button.
    m_gestures->setOptions({});
    // Only the button's own controller is deleted, and deleting null does nothing when a caller's
    // controller was used from the start.
    delete m_ownStates;
}

// The order matters: refresh() at the end uses the body, the two scopes, the gesture detector and
// the slide controller without null checks, so all of them must exist by then. The states
// controller comes first because the code after it asks statesController() for it.
void TovrilButton::build(QWidget* child, QWidget* leading, QWidget* trailing)
{
    installButtonAccessible();
    setAttribute(Qt::WA_TranslucentBackground);
    if (!m_args.statesController) {
        m_ownStates = new TovrilStatesController(
            m_args.enabled ? TovrilStates {} : TovrilStates { TovrilState::disabled });
    } else if (!m_args.enabled) {
        // A caller's holder learns of the disabled state once the button is in place.
        QPointer<TovrilButton> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                // By the time this queued call runs, the button may be gone or enabled again, so
                // both are checked and the controller is looked up afresh.
                if (self && !self->m_args.enabled)
                    self->statesController()->update(TovrilState::disabled, true);
            },
            Qt::QueuedConnection);
    }

    m_body = new TovrilDecorator(this);
    m_row = new QWidget;
    m_row->setAttribute(Qt::WA_TranslucentBackground);
    m_rowLayout = new QHBoxLayout(m_row);
    m_rowLayout->setSpacing(0);
    // Both scopes start with default values; refresh() finds them on the row and replaces their
    // values, so parts inside the row can read the button's colours.
    new Scope<DefaultTextStyle>(m_row, DefaultTextStyle {});
    new Scope<IconThemeData>(m_row, IconThemeData {});
    m_child = child;
    m_leading = leading;
    m_trailing = trailing;
    m_body->setChild(m_row);

    m_gestures = new TovrilGestureDetector(m_body);
    m_focusable = new TovrilFocusable(this, m_args.enabled);
    applyFocusPolicy();
    connect(m_focusable, &TovrilFocusable::focusChanged, this, [this](bool focused) {
        statesController()->update(TovrilState::focused, focused);
        if (m_args.onFocusChange)
            m_args.onFocusChange(focused);
    });
    // The opacity is passed here, so the theme's disabled opacity is not used for buttons.
    m_disabled = new TovrilDisabled(this, !m_args.enabled, false, 0.5);
    m_slide = new AnimationController(this);
    connect(m_slide, &AnimationController::valueChanged, this, [this](double) {
        const double slide = currentSlide();
        // At rest the effect is taken off the body. QWidget deletes an effect that is replaced,
        // which clears m_slideLayer, and the next press creates a new layer. The comparison with
        // m_slideLayer keeps an effect set by someone else in place.
        if (slide == 0) {
            if (m_slideLayer && m_body->graphicsEffect() == m_slideLayer)
                m_body->setGraphicsEffect(nullptr);
            return;
        }
        if (!m_slideLayer) {
            m_slideLayer = new EffectLayer;
            m_body->setGraphicsEffect(m_slideLayer);
        }
        EffectState state;
        // The offset goes to the effect on the body, so the geometry of the button and its
        // neighbours stays put during a press.
        state.move = QPointF(0, slide);
        m_slideLayer->setState(state);
    });

    connectStates();
    applyLayout();
    refresh();
}

TovrilStatesController* TovrilButton::statesController() const
{
    return m_args.statesController ? m_args.statesController : m_ownStates;
}

void TovrilButton::connectStates()
{
    disconnect(m_statesConnection);
    m_statesConnection
        = connect(statesController(), &TovrilStatesController::changed, this, [this] { refresh(); });
}

// The comparisons must come before the move, which overwrites the old arguments. The new ones are
// stored before anything is notified, because the refresh() set off by a state change reads
// m_args.
void TovrilButton::setArgs(TovrilButtonArgs args)
{
    const bool enabledChanged = args.enabled != m_args.enabled;
    const bool controllerChanged = args.statesController != m_args.statesController;
    m_args = std::move(args);
    if (controllerChanged) {
        // The button's own controller is made only when first needed and is kept while a caller's
        // one is in use, until the destructor deletes it.
        if (!m_args.statesController && !m_ownStates)
            m_ownStates = new TovrilStatesController(
                m_args.enabled ? TovrilStates {} : TovrilStates { TovrilState::disabled });
        connectStates();
    }
    if (enabledChanged) {
        m_focusable->setCanRequestFocus(m_args.enabled);
        applyFocusPolicy();
        m_disabled->setDisabled(!m_args.enabled);
        statesController()->update(TovrilState::disabled, !m_args.enabled);
    }
    // Called outright because refresh() compares only gap, padding, sizes and expands; a change of
    // alignment, text direction or padding side also has to reach the row.
    applyLayout();
    refresh();
}

void TovrilButton::applyFocusPolicy()
{
    // Focus comes by the keyboard only: a click presses the button without focusing it.
    if (m_args.enabled)
        setFocusPolicy(Qt::TabFocus);
}

// Hides QWidget::setEnabled, which is not virtual: a call through a QWidget pointer reaches Qt's
// function and leaves these arguments alone.
void TovrilButton::setEnabled(bool enabled)
{
    TovrilButtonArgs args = m_args;
    args.enabled = enabled;
    setArgs(std::move(args));
}

void TovrilButton::setOnPressed(std::function<void()> onPressed)
{
    TovrilButtonArgs args = m_args;
    args.onPressed = std::move(onPressed);
    setArgs(std::move(args));
}

QString TovrilButton::labelText() const
{
    if (auto* text = qobject_cast<TovrilText*>(m_child.data()))
        return text->text();
    return {};
}

double TovrilButton::currentSlide() const
{
    // Goes from start to target by the eased progress. With a start of 1, a target of 0 and an
    // eased progress of 0.75, the slide is 0.25 pixels.
    return m_slideFrom + (m_slideTo - m_slideFrom) * Curve::easeOut().transform(m_slide->value());
}

void TovrilButton::applySlide(double target)
{
    // Each refresh() ends here, so without this check a hover or focus change would restart a
    // running slide.
    if (target == m_slideTo)
        return;
    // Runs from wherever the body is now, so a quick release turns the slide around.
    m_slideFrom = currentSlide();
    // Set only after currentSlide() was read above, since that function uses the old target too.
    // Setting the progress to 0 then gives the same position as before, so the body does not jump.
    m_slideTo = target;
    m_slide->setDuration(m_resolved.pressDuration);
    m_slide->setValue(0);
    m_slide->forward();
}

void TovrilButton::applyLayout()
{
    // The row: leading, child, trailing, the gap between each present pair, aligned in the box.
    while (m_rowLayout->count() > 0)
        delete m_rowLayout->takeAt(0);
    // Resolves the settings itself and does not read m_resolved, because build() and setArgs()
    // call this before refresh() has stored the new result. Without a theme the defaults of
    // ResolvedButton lay out the row.
    const TovrilThemeData* theme = TovrilTheme::maybeOf(this, false);
    const ResolvedButton r
        = theme ? resolveButton(m_args, *theme, statesController()->value()) : ResolvedButton {};
    const bool rtl
        = r.textDirection ? *r.textDirection == TextDirection::rtl : layoutDirection() == Qt::RightToLeft;
    m_rowLayout->setDirection(rtl ? QBoxLayout::RightToLeft : QBoxLayout::LeftToRight);
    const QMarginsF padding = r.padding.toQMarginsF(rtl ? TextDirection::rtl : TextDirection::ltr);
    m_rowLayout->setContentsMargins(
        px(padding.left()), px(padding.top()), px(padding.right()), px(padding.bottom()));
    // Centred content gets a stretch on both sides, start only one after it, end only one before
    // it, and other alignments none.
    const bool leadStretch
        = r.mainAxisAlignment == MainAxisAlignment::center || r.mainAxisAlignment == MainAxisAlignment::end;
    const bool trailStretch
        = r.mainAxisAlignment == MainAxisAlignment::center || r.mainAxisAlignment == MainAxisAlignment::start;
    Qt::Alignment cross = Qt::AlignVCenter;
    if (r.crossAxisAlignment == CrossAxisAlignment::start)
        cross = Qt::AlignTop;
    else if (r.crossAxisAlignment == CrossAxisAlignment::end)
        cross = Qt::AlignBottom;
    if (leadStretch && !r.expands)
        m_rowLayout->addStretch(1);
    for (QWidget* part : { m_leading.data(), m_child.data(), m_trailing.data() }) {
        if (!part)
            continue;
        // An expanding child takes the spare width in place of the stretches, and its empty
        // alignment lets it fill its cell instead of staying at its preferred size.
        const bool grows = part == m_child && r.expands;
        m_rowLayout->addWidget(part, grows ? 1 : 0, grows ? Qt::Alignment() : cross);
    }
    if (trailStretch && !r.expands)
        m_rowLayout->addStretch(1);
    // One gap between each pair of present parts, none beside the stretches.
    for (int i = m_rowLayout->count() - 1; i > 0; --i) {
        // Walking backwards keeps an inserted gap from shifting pairs still to be looked at. From
        // stretch, leading, child, stretch, the pass at index 2 gives stretch, leading, gap,
        // child, stretch; stretches have no widget, so they never form a pair.
        QWidget* here = m_rowLayout->itemAt(i)->widget();
        QWidget* before = m_rowLayout->itemAt(i - 1)->widget();
        if (here && before)
            m_rowLayout->insertSpacing(i, px(r.gap));
    }
    updateGeometry();
}

// Without a theme the last result stays in use, and dependencyChanged() leads back here. The new
// result is stored before applyLayout() runs, because the size hints that a layout asks for
// afterwards read m_resolved.
void TovrilButton::refresh()
{
    const TovrilThemeData* theme = TovrilTheme::maybeOf(this);
    if (!theme)
        return;
    const ResolvedButton previous = m_resolved;
    m_resolved = resolveButton(m_args, *theme, statesController()->value());
    const ResolvedButton& r = m_resolved;

    if (r.gap != previous.gap || !(r.padding == previous.padding) || r.height != previous.height
        || r.width != previous.width || r.expands != previous.expands)
        applyLayout();

    // Text and icons inside take the state's colours.
    Scope<DefaultTextStyle>::attached(m_row)->setValue(DefaultTextStyle { labelStyleOf(r) });
    Scope<IconThemeData>::attached(m_row)->setValue(IconThemeData { r.iconSize, r.foreground });

    m_body->setDecoration(r.body);
    m_body->setFocused(statesController()->contains(TovrilState::focused));

    TovrilGestureOptions gestures;
    gestures.hoverStrategies = r.hoverStrategies;
    gestures.longPressDuration = r.longPressDuration;
    gestures.cursor = r.cursor;
    gestures.behavior = HitTestBehavior::opaque;
    gestures.onHoverChange = [this](bool hovered) {
        statesController()->update(TovrilState::hovered, hovered);
        if (m_args.onHoverChange)
            m_args.onHoverChange(hovered);
    };
    gestures.onTapDown = [this](const TovrilTapDownDetails& details) {
        // The state changes before the caller's function runs, so that function already finds the
        // button pressed.
        statesController()->update(TovrilState::pressed, true);
        runFromCopy(m_args.onTapDown, details);
    };
    gestures.onTapUp
        = [this](const TovrilTapUpDetails&) { statesController()->update(TovrilState::pressed, false); };
    gestures.onTapCancel = [this] { statesController()->update(TovrilState::pressed, false); };
    // Without an action no tap handler is given, yet hover and press are still tracked.
    if (m_args.onPressed)
        gestures.onTap = [this] { activate(); };
    m_gestures->setOptions(std::move(gestures));
    applySlide(r.slide);
}

QSize TovrilButton::sizeHint() const
{
    const QSize content = m_body->sizeHint();
    const ResolvedButton& r = m_resolved;
    const int width = r.width && isSet(*r.width) ? px(*r.width) : content.width();
    const int height = isSet(r.height) ? px(r.height) : content.height();
    return QSize(width, height);
}

// An infinite width means the button fills what it is given, so it may shrink to the body's
// minimum. Otherwise the preferred size is also the minimum, which keeps a layout from squeezing
// the button below it.
QSize TovrilButton::minimumSizeHint() const
{
    const QSize hint = sizeHint();
    const bool fills = m_resolved.width && std::isinf(*m_resolved.width);
    return fills ? QSize(m_body->minimumSizeHint().width(), hint.height()) : hint;
}

// The button has no layout, so the body is stretched over it by hand.
void TovrilButton::resizeEvent(QResizeEvent*) { m_body->setGeometry(rect()); }

bool TovrilButton::event(QEvent* event)
{
    // The body asks for another size when its content changes (a label's new text); the button
    // has no layout of its own to pass that on, so it asks its own layout for the new size.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::event(event);
}

void TovrilButton::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool activates = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    // The keypad modifier is ignored because the keypad's Enter carries it. Combinations such as
    // Ctrl+Enter go to the base class, so a parent can still handle them.
    if (activates && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        activate();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Taps and keys both arrive here, so the enabled check also covers a disabled button that still
// has keyboard focus.
void TovrilButton::activate()
{
    // The action may delete this button (a row's "Remove").
    if (m_args.enabled)
        runFromCopy(m_args.onPressed);
}

// ---- icon button -------------------------------------------------------------------------------

TovrilButtonArgs iconButtonArgs(const TovrilIconButtonArgs& args, const TovrilThemeData& theme)
{
    // Colours left empty in the result fall back to the variant's theme in resolveButton(). Height
    // must be set before width, which uses it as the last fallback: with no overrides and an empty
    // entry the button is 32 by 32 with an icon size of 16.
    const TovrilButtonSizeTheme entry = theme.buttonSizesTheme().icon.value_or(TovrilButtonSizeTheme {});
    TovrilButtonArgs b;
    b.variant = args.variant;
    b.onPressed = args.onPressed;
    b.enabled = args.enabled;
    b.padding = args.padding.value_or(entry.padding.value_or(Insets::zero()));
    b.height = args.height.value_or(entry.height.value_or(32));
    // Square: a given height without a width sets both (a 20 high icon button is 20 wide).
    b.width = args.width ? args.width : args.height ? args.height : entry.width ? entry.width : b.height;
    b.iconSize = args.iconSize.value_or(entry.iconSize.value_or(16));
    b.hoverBackgroundColor = args.hoverBackgroundColor;
    b.foregroundColor = args.foregroundColor;
    b.hoverForegroundColor = args.hoverForegroundColor;
    b.pressedForegroundColor = args.pressedForegroundColor;
    return b;
}

// The base constructor gets copies of the fields it needs, because args is moved into m_iconArgs
// only after it has run.
TovrilIconButton::TovrilIconButton(TovrilIconButtonArgs args, QWidget* icon, QWidget* parent)
    : TovrilButton(
        TovrilButtonArgs { .variant = args.variant, .onPressed = args.onPressed, .enabled = args.enabled },
        icon, nullptr, nullptr, parent)
    , m_iconArgs(std::move(args))
{
    if (m_iconArgs.semanticsLabel)
        setAccessibleName(*m_iconArgs.semanticsLabel);
    // While the base constructor runs, virtual calls do not reach this class and m_iconArgs does
    // not exist yet, so the sizes and colours are applied by this call.
    dependencyChanged();
}

void TovrilIconButton::dependencyChanged()
{
    // The size entry comes from the theme, so the arguments follow it.
    const TovrilThemeData* theme = TovrilTheme::maybeOf(this);
    if (!theme) {
        TovrilButton::dependencyChanged();
        return;
    }
    TovrilButtonArgs next = iconButtonArgs(m_iconArgs, *theme);
    // setArgs() replaces the whole record and iconButtonArgs() leaves these four empty, so without
    // the copies a theme change would drop the caller's controller and callbacks.
    next.statesController = args().statesController;
    next.onTapDown = args().onTapDown;
    next.onHoverChange = args().onHoverChange;
    next.onFocusChange = args().onFocusChange;
    setArgs(std::move(next));
}

} // namespace tovril
