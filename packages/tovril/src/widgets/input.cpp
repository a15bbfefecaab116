#include "packages/tovril/src/widgets/input.h"

#include "packages/tovril/src/utils/geometry.h"
#include "packages/tovril/src/widgets/building_blocks.h"
#include "packages/tovril/src/widgets/context_menu.h"
#include "packages/tovril/src/widgets/decorator.h"
#include "packages/tovril/src/widgets/portal.h"
#include "packages/tovril/src/widgets/styled_text.h"
#include "packages/tovril/src/widgets/text.h"
#include "packages/tovril/src/widgets/theme.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QProxyStyle>

#include <cmath>

namespace tovril {
namespace {

// Qt paints the caret in the text colour; the kit paints its own in the primary colour, so the
// line's own caret is made zero wide.
class CaretlessStyle final : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_TextCursorWidth)
            return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
    // Obscured text shows this character for each one typed.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
        QStyleHintReturn* returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return 0x2022;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QStyle* caretlessStyle()
{
    static QPointer<CaretlessStyle> style;
    if (!style) {
        style = new CaretlessStyle;
        style->setParent(qApp);
    }
    return style;
}

// Where the line's selection started: the end away from the caret.
int selectionAnchor(const QLineEdit& line)
{
    const int cursor = line.cursorPosition();
    if (!line.hasSelectedText())
        return cursor;
    return cursor == line.selectionStart() ? line.selectionEnd() : line.selectionStart();
}

TovrilInput::MenuPresenter& menuPresenter()
{
    static TovrilInput::MenuPresenter presenter;
    return presenter;
}

} // namespace

std::vector<TovrilInputMenuItem> inputMenuItems(const QString& text, int selectionStart, int selectionEnd,
    bool editable, bool canPaste, const TovrilInputLocalizations& table)
{
    const bool selection = selectionStart >= 0 && selectionEnd >= 0 && selectionStart != selectionEnd;
    const bool all = selection && std::min(selectionStart, selectionEnd) == 0
        && std::max(selectionStart, selectionEnd) == text.size();
    std::vector<TovrilInputMenuItem> items;
    if (selection && editable)
        items.push_back({ TovrilInputMenuAction::cut, table.cut });
    if (selection)
        items.push_back({ TovrilInputMenuAction::copy, table.copy });
    if (editable && canPaste)
        items.push_back({ TovrilInputMenuAction::paste, table.paste });
    if (!all && !text.isEmpty())
        items.push_back({ TovrilInputMenuAction::selectAll, table.selectAll });
    return items;
}

// ---- keyboard toolbar --------------------------------------------------------------------------

TovrilKeyboardToolbar::TovrilKeyboardToolbar(QWidget* child, QWidget* focusWidget, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
    , m_focusWidget(focusWidget)
{
    setAttribute(Qt::WA_TranslucentBackground);
    if (child)
        child->setParent(this);
}

QSize TovrilKeyboardToolbar::sizeHint() const { return m_child ? m_child->sizeHint() : QSize(); }

QSize TovrilKeyboardToolbar::minimumSizeHint() const
{
    return m_child ? m_child->minimumSizeHint() : QSize();
}

void TovrilKeyboardToolbar::resizeEvent(QResizeEvent*)
{
    if (m_child)
        m_child->setGeometry(rect());
}

// ---- line --------------------------------------------------------------------------------------

bool TovrilLineEdit::isCaretShown() const
{
    return hasFocus() && !hasSelectedText() && !isReadOnly() && m_caretShown;
}

TovrilLineEdit::TovrilLineEdit(TovrilInput* input)
    : m_input(input)
{
    setObjectName(QStringLiteral("tovril-input-line"));
    setFrame(false);
    setStyle(caretlessStyle());
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setTextMargins(0, 0, 0, 0);
    setContentsMargins(0, 0, 0, 0);
    setCursor(Qt::IBeamCursor);
    // Every move of the caret and every edit shows the caret at once and restarts its blink.
    connect(this, &QLineEdit::cursorPositionChanged, this, &TovrilLineEdit::restartBlink);
    connect(this, &QLineEdit::textChanged, this, &TovrilLineEdit::restartBlink);
}

TovrilLineEdit::~TovrilLineEdit() = default;

void TovrilLineEdit::restartBlink()
{
    m_blink.reset();
    m_caretShown = true;
    update();
    if (hasFocus())
        scheduleBlink();
}

void TovrilLineEdit::scheduleBlink()
{
    // The caret blinks on the kit's clock, half a period on and half off; it does not fade.
    QPointer<TovrilLineEdit> self(this);
    m_blink = Ticker::instance().schedule(caretBlinkHalfPeriod, [self] {
        if (!self)
            return;
        self->m_caretShown = !self->m_caretShown;
        self->update();
        self->scheduleBlink();
    });
}

void TovrilLineEdit::setCaret(Color color, double width)
{
    m_caret = color;
    m_caretWidth = width;
    update();
}

void TovrilLineEdit::setSelectionColor(Color color)
{
    m_selection = color;
    applyPalette();
}

void TovrilLineEdit::applyPalette()
{
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    // A selection shows only while the line has focus.
    const QColor selection = hasFocus() ? m_selection.toQColor() : QColor(Qt::transparent);
    for (const auto group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled })
        p.setColor(group, QPalette::Highlight, selection);
    p.setColor(QPalette::HighlightedText, p.color(QPalette::Text));
    setPalette(p);
}

void TovrilLineEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    applyPalette();
    restartBlink();
    if (m_input)
        m_input->setFocusedFlag(true);
}

void TovrilLineEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    applyPalette();
    m_blink.reset();
    if (m_input)
        m_input->setFocusedFlag(false);
}

void TovrilLineEdit::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    if (!isCaretShown())
        return;
    QPainter painter(this);
    const QRect cursor = cursorRect();
    const QFontMetrics metrics(font());
    const double height = metrics.height();
    const double top = (height >= cursor.height()) ? cursor.top() : cursor.center().y() - height / 2.0;
    painter.fillRect(QRectF(cursor.center().x() - m_caretWidth / 2.0 + 0.5, top, m_caretWidth, height),
        m_caret.toQColor());
}

void TovrilLineEdit::keyPressEvent(QKeyEvent* event)
{
    // Escape closes the line's open menu first; otherwise it is not the line's and goes on to
    // what holds the input (a dialog closes on it).
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (m_input && m_input->contextMenu()) {
            m_input->hideContextMenu();
            event->accept();
            return;
        }
        event->ignore();
        return;
    }
    if (m_input && m_input->keepsOwnHistory()
        && (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo))) {
        m_input->undoEdit(event->matches(QKeySequence::Redo));
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TovrilLineEdit::inputMethodEvent(QInputMethodEvent* event)
{
    QLineEdit::inputMethodEvent(event);
    const bool composing = !event->preeditString().isEmpty();
    if (composing == m_composing)
        return;
    m_composing = composing;
    if (m_input)
        m_input->updatePlaceholder();
}

void TovrilLineEdit::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    if (m_input)
        m_input->showContextMenu(mapTo(window(), event->pos()));
}

// ---- input -------------------------------------------------------------------------------------

TovrilInput::TovrilInput(TovrilInputArgs args, QWidget* parent)
    : QWidget(parent)
    , m_args(std::move(args))
{
    setObjectName(QStringLiteral("tovril-input"));
    setAttribute(Qt::WA_TranslucentBackground);
    build();
    restyle();
}

TovrilInput::~TovrilInput()
{
    // Focus-out arrives while the line goes away; it must not reach a half-destroyed input.
    disconnect(m_line, nullptr, this, nullptr);
    m_line->detach();
    // A caller's controller may be a child of the input and go down with it.
    disconnect(m_watchChanged);
    disconnect(m_watchDestroyed);
}

void TovrilInput::build()
{
    m_line = new TovrilLineEdit(this);
    m_line->setReadOnly(m_args.readOnly || !m_args.enabled);
    if (m_args.maxLength)
        m_line->setMaxLength(std::max(0, *m_args.maxLength));
    if (m_args.obscureText)
        m_line->setEchoMode(QLineEdit::Password);
    connect(m_line, &QLineEdit::textEdited, this, [this](const QString& next) { onEdited(next); });
    connect(m_line, &QLineEdit::textChanged, this, [this](const QString& next) {
        // Typing hides an open menu: its entries were made for the text before.
        hideContextMenu();
        // The controller first, so that listeners of textChanged read the new text from it.
        syncControllerFromLine();
        if (!m_formatting) {
            m_previous = next;
            emit textChanged(next);
        }
    });
    connect(m_line, &QLineEdit::cursorPositionChanged, this, [this] { syncControllerFromLine(); });
    connect(m_line, &QLineEdit::selectionChanged, this, [this] { syncControllerFromLine(); });
    connect(m_line, &QLineEdit::returnPressed, this, [this] {
        if (m_args.onSubmitted && m_args.enabled)
            m_args.onSubmitted(m_line->text());
    });

    m_field = new QWidget;
    m_field->setAttribute(Qt::WA_TranslucentBackground);
    if (m_args.placeholderWidget)
        m_placeholder = m_args.placeholderWidget;
    else if (!m_args.placeholder.isEmpty())
        m_placeholder = new TovrilText(m_args.placeholder);
    m_args.placeholderWidget = nullptr;
    if (m_placeholder) {
        m_placeholder->setParent(m_field);
        m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_line->setParent(m_field);
    m_field->installEventFilter(this);

    m_row = new QWidget;
    m_row->setAttribute(Qt::WA_TranslucentBackground);
    new Scope<DefaultTextStyle>(m_row, DefaultTextStyle {});
    m_rowLayout = new QHBoxLayout(m_row);
    if (m_args.leading)
        m_rowLayout->addWidget(m_args.leading, 0);
    m_rowLayout->addWidget(m_field, 1);
    if (m_args.trailing)
        m_rowLayout->addWidget(m_args.trailing, 0);
    m_args.leading = nullptr;
    m_args.trailing = nullptr;

    m_decorator = new TovrilDecorator;
    m_decorator->setChild(m_row);
    m_toolbar = new TovrilKeyboardToolbar(m_decorator, m_line, this);
    m_disabled = new TovrilDisabled(this, !m_args.enabled, false);
    if (!m_args.enabled)
        m_line->setFocusPolicy(Qt::NoFocus);
    setFocusProxy(m_line);
    setFocusPolicy(m_line->focusPolicy());

    m_isEmpty = new TovrilBoolNotifier(true, this);
    connect(m_isEmpty, &TovrilBoolNotifier::changed, this, &TovrilInput::updatePlaceholder);
    m_controller = m_args.controller;
    m_args.controller = nullptr;
    if (!m_controller)
        createOwnController(m_args.text, int(m_args.text.size()), int(m_args.text.size()));
    watchEffectiveController();
    m_previous = m_line->text();
    updatePlaceholder();
    if (m_args.autofocus && m_args.enabled) {
        QPointer<TovrilLineEdit> line(m_line);
        QMetaObject::invokeMethod(
            this,
            [line] {
                if (line)
                    line->setFocus(Qt::OtherFocusReason);
            },
            Qt::QueuedConnection);
    }
}

QString TovrilInput::text() const { return effectiveController()->text(); }

void TovrilInput::setText(const QString& text)
{
    if (text == effectiveController()->text())
        return;
    effectiveController()->setText(text);
}

TovrilTextEditingController* TovrilInput::effectiveController() const
{
    return m_controller ? m_controller.data() : m_ownController;
}

void TovrilInput::setController(TovrilTextEditingController* controller)
{
    if (controller == m_controller)
        return;
    if (!controller && m_controller) {
        // Taken away: the input carries on with what the caller's controller held last.
        createOwnController(
            m_controller->text(), m_controller->selectionBase(), m_controller->selectionExtent());
    } else if (controller && !m_controller) {
        delete m_ownController;
        m_ownController = nullptr;
    }
    m_controller = controller;
    watchEffectiveController();
}

void TovrilInput::createOwnController(const QString& text, int base, int extent)
{
    delete m_ownController;
    m_ownController = new TovrilTextEditingController(text, this);
    m_ownController->setSelection(base, extent);
}

void TovrilInput::watchEffectiveController()
{
    TovrilTextEditingController* controller = effectiveController();
    if (controller == m_watched)
        return;
    disconnect(m_watchChanged);
    disconnect(m_watchDestroyed);
    m_watched = controller;
    m_watchChanged
        = connect(controller, &TovrilTextEditingController::changed, this, &TovrilInput::onControllerChanged);
    // The caller may delete its controller while the input still shows it.
    if (controller != m_ownController)
        m_watchDestroyed
            = connect(controller, &QObject::destroyed, this, &TovrilInput::onControllerDestroyed);
    onControllerChanged();
}

void TovrilInput::onControllerDestroyed()
{
    // The controller is half gone: nothing of it may be read. The line still shows its last
    // text and selection, so the input's own controller starts from there.
    disconnect(m_watchChanged);
    disconnect(m_watchDestroyed);
    m_controller = nullptr;
    m_watched = nullptr;
    const int cursor = m_line->cursorPosition();
    const int anchor = selectionAnchor(*m_line);
    createOwnController(m_line->text(), anchor, cursor);
    watchEffectiveController();
}

void TovrilInput::onControllerChanged()
{
    TovrilTextEditingController* controller = effectiveController();
    if (!m_syncing) {
        m_syncing = true;
        if (m_line->text() != controller->text())
            m_line->setText(controller->text());
        if (controller->hasSelection())
            m_line->setSelection(
                controller->selectionBase(), controller->selectionExtent() - controller->selectionBase());
        else
            m_line->setCursorPosition(controller->selectionExtent());
        m_syncing = false;
        // The line may refuse part of the text (its length limit); the controller then holds
        // what the line shows, so both tell the same text.
        syncControllerFromLine();
    }
    m_isEmpty->setValue(controller->isEmpty());
}

void TovrilInput::syncControllerFromLine()
{
    // A formatter's rewrite is copied once it is done, never the text it replaces.
    if (m_syncing || m_formatting || !effectiveController())
        return;
    const int cursor = m_line->cursorPosition();
    const int anchor = selectionAnchor(*m_line);
    m_syncing = true;
    effectiveController()->setValue(m_line->text(), anchor, cursor);
    m_syncing = false;
}

void TovrilInput::setEnabled(bool enabled)
{
    if (enabled == m_args.enabled)
        return;
    m_args.enabled = enabled;
    m_disabled->setDisabled(!enabled);
    m_line->setReadOnly(m_args.readOnly || !enabled);
    m_line->setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
    setFocusPolicy(m_line->focusPolicy());
    if (!enabled && m_line->hasFocus())
        m_line->clearFocus();
    restyle();
}

bool TovrilInput::keepsOwnHistory() const { return !m_args.inputFormatters.empty() && !m_line->isReadOnly(); }

void TovrilInput::undoEdit(bool redo)
{
    std::vector<EditState>& from = redo ? m_redo : m_undo;
    std::vector<EditState>& to = redo ? m_undo : m_redo;
    if (from.empty())
        return;
    TovrilTextEditingController* controller = effectiveController();
    to.push_back({ controller->text(), controller->selectionBase(), controller->selectionExtent() });
    const EditState state = from.back();
    from.pop_back();
    // The states were all formatted when they were kept: they go back without the formatters.
    controller->setValue(state.text, state.base, state.extent);
    if (m_args.onChanged)
        m_args.onChanged(m_line->text());
}

void TovrilInput::onEdited(const QString& next)
{
    // The line's own undo history is lost whenever a formatter rewrites an edit (a rewrite
    // replaces the whole text), and undoing into a text the formatters rejected would only
    // bring the rewrite back: with formatters the input keeps the history of formatted texts.
    // The controller still holds the text and selection from before this edit.
    if (!m_args.inputFormatters.empty()) {
        constexpr std::size_t historyLimit = 100;
        const TovrilTextEditingController* before = effectiveController();
        m_undo.push_back({ before->text(), before->selectionBase(), before->selectionExtent() });
        if (m_undo.size() > historyLimit)
            m_undo.erase(m_undo.begin());
        m_redo.clear();
    }
    // The formatters see every edit the user makes, in order, and may rewrite it.
    QString result = next;
    for (const TovrilInputFormatter& formatter : m_args.inputFormatters) {
        if (formatter)
            result = formatter(m_previous, result);
    }
    if (result != next) {
        const int fromEnd = next.size() - m_line->cursorPosition();
        m_formatting = true;
        m_line->setText(result);
        m_formatting = false;
        m_line->setCursorPosition(std::clamp(int(result.size()) - fromEnd, 0, int(result.size())));
        syncControllerFromLine();
        if (result != m_previous) {
            m_previous = result;
            emit textChanged(result);
        }
    }
    if (m_args.onChanged)
        m_args.onChanged(m_line->text());
}

void TovrilInput::updatePlaceholder()
{
    // Text being composed shows in the line before it is part of the text.
    if (m_placeholder)
        m_placeholder->setVisible(m_isEmpty->value() && !m_line->isComposing());
}

void TovrilInput::setFocusedFlag(bool focused)
{
    // A disabled input shows no focus, even when code puts the focus on it.
    focused = focused && m_args.enabled;
    if (focused == m_focused)
        return;
    m_focused = focused;
    m_decorator->setFocused(focused);
}

void TovrilInput::restyle()
{
    const TovrilThemeData* theme = TovrilTheme::maybeOf(this);
    if (!theme)
        return;
    const TovrilInputTheme& t = theme->inputTheme();
    const TovrilColorScheme& scheme = theme->colorScheme();
    const TextStyle muted = theme->textTheme().muted;
    const TextStyle style
        = muted.copyWith(TextStyle { .color = scheme.foreground }).merge(t.style).merge(m_args.style);
    const TextStyle placeholderStyle = fallback(muted.merge(t.placeholderStyle), scheme.mutedForeground);

    m_decorator->setDecoration(t.decoration.value_or(TovrilDecoration {}).merge(m_args.decoration));
    m_line->setFont(fontForStyle(style));
    QPalette palette = m_line->palette();
    palette.setColor(QPalette::Text, style.color.value_or(scheme.foreground).toQColor());
    m_line->setPalette(palette);
    m_line->setCaret(scheme.primary, t.cursorWidth.value_or(2));
    m_line->setSelectionColor(scheme.selection);
    if (auto* text = qobject_cast<TovrilText*>(m_placeholder.data()))
        text->setStyle(placeholderStyle);
    Scope<DefaultTextStyle>::attached(m_row)->setValue(DefaultTextStyle { style });

    const Insets padding
        = m_args.padding.value_or(t.padding.value_or(Insets::zero())).resolve(TextDirection::ltr);
    m_rowLayout->setContentsMargins(px(padding.left), px(padding.top), px(padding.right), px(padding.bottom));
    m_rowLayout->setSpacing(px(t.gap.value_or(8)));
    m_minHeight = px(t.constraints ? t.constraints->minHeight : 32);
    updateGeometry();
    if (layout())
        layout()->invalidate();
    resizeEvent(nullptr);
}

QSize TovrilInput::sizeHint() const
{
    const QSize content = m_decorator->sizeHint();
    return QSize(std::max(content.width(), 160), std::max(content.height(), m_minHeight));
}

QSize TovrilInput::minimumSizeHint() const
{
    const QSize content = m_decorator->minimumSizeHint();
    return QSize(content.width(), std::max(content.height(), m_minHeight));
}

void TovrilInput::resizeEvent(QResizeEvent*)
{
    m_toolbar->setGeometry(rect());
    layoutField();
}

bool TovrilInput::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::Resize)
        layoutField();
    return false;
}

void TovrilInput::layoutField()
{
    // The line and the placeholder share the field; the line's own height, centred.
    const QRect field = m_field->rect();
    const int lineHeight = m_line->sizeHint().height();
    m_line->setGeometry(0, (field.height() - lineHeight) / 2, field.width(), lineHeight);
    if (m_placeholder) {
        const int h = std::min(field.height(), m_placeholder->sizeHint().height());
        m_placeholder->setGeometry(0, (field.height() - h) / 2, field.width(), h);
    }
}

bool TovrilInput::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)
        resizeEvent(nullptr);
    return QWidget::event(event);
}

std::vector<TovrilInputMenuItem> TovrilInput::menuItems() const
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const bool canPaste = clipboard && clipboard->mimeData() && clipboard->mimeData()->hasText()
        && !clipboard->text().isEmpty();
    const int start = m_line->hasSelectedText() ? m_line->selectionStart() : m_line->cursorPosition();
    const int end = m_line->hasSelectedText() ? m_line->selectionEnd() : m_line->cursorPosition();
    const bool editable = m_args.enabled && !m_args.readOnly;
    // Obscured text is never copied out.
    const bool obscured = m_line->echoMode() != QLineEdit::Normal;
    auto items = inputMenuItems(m_line->text(), obscured ? -1 : start, obscured ? -1 : end, editable,
        canPaste, TovrilLocalizations::of(this)->input());
    return items;
}

void TovrilInput::chooseMenuAction(TovrilInputMenuAction action)
{
    switch (action) {
    case TovrilInputMenuAction::cut:
        m_line->cut();
        break;
    case TovrilInputMenuAction::copy:
        m_line->copy();
        break;
    case TovrilInputMenuAction::paste:
        m_line->paste();
        break;
    case TovrilInputMenuAction::selectAll: {
        m_line->selectAll();
        // Shown again at once, now with cut and copy.
        const QPoint at = m_line->mapTo(window(), m_line->caretRect().center());
        QPointer<TovrilInput> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, at] {
                if (self)
                    self->showContextMenu(at);
            },
            Qt::QueuedConnection);
        break;
    }
    }
}

void TovrilInput::setMenuPresenter(MenuPresenter presenter) { menuPresenter() = std::move(presenter); }

void TovrilInput::showContextMenu(QPoint windowPosition)
{
    const std::vector<TovrilInputMenuItem> items = menuItems();
    if (items.empty())
        return;
    QPointer<TovrilInput> self(this);
    auto choose = [self](TovrilInputMenuAction action) {
        if (self)
            self->chooseMenuAction(action);
    };
    if (menuPresenter()) {
        menuPresenter()(this, windowPosition, items, choose);
        return;
    }
    // The kit's context menu at the pointer. It never takes the focus from the line; an entry
    // acts as the pointer goes down on it, and the menu then closes. The menu is made anew for
    // each opening, since its entries follow the text and the selection.
    hideContextMenu();
    std::vector<TovrilContextMenuEntry> entries;
    for (const TovrilInputMenuItem& item : items) {
        TovrilContextMenuEntry entry;
        entry.variant = TovrilContextMenuItemVariant::primary;
        entry.label = item.label;
        const TovrilInputMenuAction action = item.action;
        entry.onTapDown = [choose, action](const TovrilTapDownDetails&) { choose(action); };
        entries.push_back(std::move(entry));
    }
    TovrilContextMenu::Options options;
    options.takesFocus = false;
    auto* anchor = new QWidget;
    anchor->setFixedSize(0, 0);
    m_menu = new TovrilContextMenu(anchor, std::move(entries), options, this);
    m_menu->setGeometry(0, 0, 0, 0);
    m_menu->show();
    QWidget* host = overlayHostFor(m_menu);
    const QWidget* from = window();
    m_menu->openAt(host && from ? QPointF(host->mapFrom(from, windowPosition)) : QPointF(windowPosition));
}

TovrilContextMenu* TovrilInput::contextMenu() const
{
    return m_menu && m_menu->controller()->isOpen() ? m_menu.data() : nullptr;
}

void TovrilInput::hideContextMenu()
{
    if (TovrilContextMenu* menu = m_menu) {
        m_menu = nullptr;
        menu->hide();
        menu->deleteLater();
    }
}

} // namespace tovril
