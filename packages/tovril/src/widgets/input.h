#pragma once

// The kit's single-line text field: an editable line inside a decorated box, with a placeholder
// while the text is empty, optional parts before and after the line, the focus ring while
// focused, and a right-click menu (cut, copy, paste, select all) with the kit's own labels.

#include "packages/tovril/src/foundation/scope.h"
#include "packages/tovril/src/foundation/ticker.h"
#include "packages/tovril/src/i18n/localizations.h"
#include "packages/tovril/src/theme/data.h"
#include "packages/tovril/src/widgets/text_editing_controller.h"

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QHBoxLayout;

namespace tovril {

class TovrilContextMenu;
class TovrilDecorator;
class TovrilDisabled;
class TovrilText;

// Rewrites an edit: gets the text before and after it, returns the text to keep.
using TovrilInputFormatter = std::function<QString(const QString& previous, const QString& next)>;

struct TovrilInputArgs {
    QString placeholder {};
    // A placeholder of any kind (takes precedence over the text); owned by the input.
    QWidget* placeholderWidget = nullptr;
    // The first text when the input keeps its own controller.
    QString text {};
    // The text and selection, kept by the caller (who also deletes it); none: the input keeps
    // its own, starting with `text`.
    TovrilTextEditingController* controller = nullptr;
    std::optional<TovrilDecoration> decoration {};
    std::optional<TextStyle> style {};
    bool autofocus = false;
    std::function<void(const QString&)> onSubmitted {};
    std::function<void(const QString&)> onChanged {};
    std::vector<TovrilInputFormatter> inputFormatters {};
    bool enabled = true;
    bool readOnly = false;
    bool obscureText = false;
    // At most this many characters (none: no limit).
    std::optional<int> maxLength {};
    std::optional<Insets> padding {};
    QWidget* leading = nullptr;
    QWidget* trailing = nullptr;
};

// The entries of the right-click menu.
enum class TovrilInputMenuAction { cut, copy, paste, selectAll };
struct TovrilInputMenuItem {
    TovrilInputMenuAction action;
    QString label;
    friend bool operator==(const TovrilInputMenuItem&, const TovrilInputMenuItem&) = default;
};

// Which entries the menu offers for a text and selection: cut and copy only with a selection
// (cut and paste only where the text can be changed, paste only with text to paste), select
// all unless everything is selected already; labels from `table`.
[[nodiscard]] std::vector<TovrilInputMenuItem> inputMenuItems(const QString& text, int selectionStart,
    int selectionEnd, bool editable, bool canPaste, const TovrilInputLocalizations& table);

// The wrapper that would offer a toolbar above an on-screen keyboard; desktop windows have none,
// so it shows its content unchanged.
class TovrilKeyboardToolbar final : public QWidget {
    Q_OBJECT
public:
    TovrilKeyboardToolbar(QWidget* child, QWidget* focusWidget, QWidget* parent = nullptr);
    [[nodiscard]] QWidget* child() const { return m_child; }
    [[nodiscard]] QWidget* focusWidget() const { return m_focusWidget; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<QWidget> m_child;
    QPointer<QWidget> m_focusWidget;
};

class TovrilInput;

// The editable line: Qt's line editing with the kit's caret (2 px in the primary colour) and a
// selection painted only while focused.
class TovrilLineEdit final : public QLineEdit {
    Q_OBJECT
public:
    static constexpr Microseconds caretBlinkHalfPeriod { 500'000 };

    explicit TovrilLineEdit(TovrilInput* input);
    ~TovrilLineEdit() override;
    void setCaret(Color color, double width);
    void setSelectionColor(Color color);
    // Where the caret is, in the line's coordinates.
    [[nodiscard]] QRect caretRect() const { return cursorRect(); }
    // Whether the caret is painted now (focused, nothing selected, editable, in its blink's on half).
    [[nodiscard]] bool isCaretShown() const;
    void detach() { m_input = nullptr; }
    // Whether an input method is composing text that is not committed yet (shown in the line,
    // not part of its text).
    [[nodiscard]] bool isComposing() const { return m_composing; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    void applyPalette();
    void restartBlink();
    void scheduleBlink();

    TovrilInput* m_input;
    bool m_caretShown = true;
    bool m_composing = false;
    std::unique_ptr<TickerHandle> m_blink;
    Color m_caret;
    double m_caretWidth = 2;
    Color m_selection;
};

class TovrilInput final : public QWidget, public ScopeDependent {
    Q_OBJECT
public:
    // Shows the right-click menu: the input, the position in the input's window coordinates and
    // the entries (each entry's choice is made with `choose`).
    using MenuPresenter = std::function<void(TovrilInput* input, QPoint windowPosition,
        const std::vector<TovrilInputMenuItem>& items, std::function<void(TovrilInputMenuAction)> choose)>;

    explicit TovrilInput(TovrilInputArgs args = {}, QWidget* parent = nullptr);
    ~TovrilInput() override;

    [[nodiscard]] QString text() const;
    void setText(const QString& text);
    [[nodiscard]] TovrilLineEdit* lineEdit() const { return m_line; }
    [[nodiscard]] TovrilDecorator* decorator() const { return m_decorator; }
    [[nodiscard]] QWidget* placeholder() const { return m_placeholder; }
    // Whether the text is empty; the placeholder shows while it is.
    [[nodiscard]] bool isEmpty() const { return m_isEmpty->value(); }
    [[nodiscard]] const TovrilBoolNotifier* isEmptyNotifier() const { return m_isEmpty; }
    // The caller's controller (none while the input keeps its own).
    [[nodiscard]] TovrilTextEditingController* controller() const { return m_controller; }
    // The controller the line shows and edits: the caller's, else the input's own.
    [[nodiscard]] TovrilTextEditingController* effectiveController() const;
    // Binds the caller's controller (its text replaces the line's) and drops the own one; none
    // goes back to an own controller holding what the caller's held last.
    void setController(TovrilTextEditingController* controller);
    [[nodiscard]] bool isFocused() const { return m_focused; }
    [[nodiscard]] bool isEnabled() const { return m_args.enabled; }
    void setEnabled(bool enabled);
    [[nodiscard]] const TovrilInputArgs& args() const { return m_args; }

    // The entries the right-click menu would show now.
    [[nodiscard]] std::vector<TovrilInputMenuItem> menuItems() const;
    // Carries out a menu entry (after select all the menu shows again, now with cut and copy).
    void chooseMenuAction(TovrilInputMenuAction action);
    // Opens the right-click menu at `windowPosition` (nothing when it has no entries).
    void showContextMenu(QPoint windowPosition);
    // The kit menu open now (none while closed, or while another presenter shows the menu).
    [[nodiscard]] TovrilContextMenu* contextMenu() const;
    void hideContextMenu();
    // Who shows the menu; none restores the kit's context menu. Process-wide.
    static void setMenuPresenter(MenuPresenter presenter);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

    void dependencyChanged() override { restyle(); }

signals:
    void textChanged(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TovrilLineEdit;
    void layoutField();
    void build();
    void restyle();
    void setFocusedFlag(bool focused);
    void onEdited(const QString& next);
    void updatePlaceholder();
    void createOwnController(const QString& text, int base, int extent);
    void watchEffectiveController();
    void onControllerChanged();
    void onControllerDestroyed();
    void syncControllerFromLine();
    // With formatters the input keeps the undo history itself (see undoEdit).
    [[nodiscard]] bool keepsOwnHistory() const;
    // Steps back (or, with `redo`, forward) through the user's edits.
    void undoEdit(bool redo);

    TovrilInputArgs m_args;
    TovrilDecorator* m_decorator = nullptr;
    TovrilKeyboardToolbar* m_toolbar = nullptr;
    QWidget* m_row = nullptr;
    QHBoxLayout* m_rowLayout = nullptr;
    QWidget* m_field = nullptr;
    TovrilLineEdit* m_line = nullptr;
    QPointer<QWidget> m_placeholder;
    QPointer<TovrilContextMenu> m_menu;
    QPointer<TovrilTextEditingController> m_controller;
    TovrilTextEditingController* m_ownController = nullptr;
    QPointer<TovrilTextEditingController> m_watched;
    QMetaObject::Connection m_watchChanged;
    QMetaObject::Connection m_watchDestroyed;
    TovrilBoolNotifier* m_isEmpty = nullptr;
    // Set while one side of the line/controller pair is being copied into the other.
    bool m_syncing = false;
    TovrilDisabled* m_disabled = nullptr;
    QString m_previous;
    bool m_focused = false;
    bool m_formatting = false;
    // The text and selection before each edit (and after each undone one), kept while
    // formatters rewrite edits.
    struct EditState {
        QString text;
        int base = 0;
        int extent = 0;
    };
    std::vector<EditState> m_undo;
    std::vector<EditState> m_redo;
    int m_minHeight = 32;
};

} // namespace tovril
