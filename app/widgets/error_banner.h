#pragma once

#include <QWidget>

#include <functional>

class QScrollArea;

namespace tovril {
class TovrilIcon;
class TovrilIconButton;
} // namespace tovril

namespace corvane {

class SelectableText;
class TextTooltip;
class ThemedBox;

// Puts `text` on the clipboard; false when there is none or the system did not take the text.
bool copyTextToClipboard(const QString& text);

// A ghost icon button that puts a text on the clipboard and then shows a check and "Copied".
class CopyButton : public QWidget {
    Q_OBJECT
public:
    CopyButton(QString label, std::function<QString()> text, std::optional<double> side = std::nullopt,
        QWidget* parent = nullptr);

    [[nodiscard]] bool isCopied() const { return m_copied; }
    void setCopied(bool copied);
    // What the tooltip says now.
    [[nodiscard]] QString tooltipText() const;
    [[nodiscard]] tovril::TovrilIconButton* button() const { return m_button; }
    void copy();

private:
    QString m_label;
    std::function<QString()> m_text;
    bool m_copied = false;
    tovril::TovrilIconButton* m_button = nullptr;
    tovril::TovrilIcon* m_icon = nullptr;
    TextTooltip* m_tooltip = nullptr;
};

// The inline error box: the message beside an alert glyph, and below it, when there is one, the
// detail in a monospace box of at most 150 px that scrolls. With a detail, a button copies the
// message with the output (or the detail) fenced as a code block.
class ErrorBanner : public QWidget {
    Q_OBJECT
public:
    explicit ErrorBanner(const QString& message, const QString& detail = QString(),
        const QString& output = QString(), QWidget* parent = nullptr);

    // New inputs; the copied state is kept only when none of them changed.
    void setInputs(
        const QString& message, const QString& detail = QString(), const QString& output = QString());

    [[nodiscard]] QString copyText() const;
    [[nodiscard]] bool isCopied() const;
    [[nodiscard]] CopyButton* copyButton() const { return m_copy; }

private:
    void rebuild();

    QString m_message;
    QString m_detail;
    QString m_output;
    ThemedBox* m_box = nullptr;
    SelectableText* m_messageText = nullptr;
    SelectableText* m_detailText = nullptr;
    QScrollArea* m_detailArea = nullptr;
    QWidget* m_iconBox = nullptr;
    CopyButton* m_copy = nullptr;
};

// A command the user may copy and paste: monospace, selectable, on a muted card with a copy
// button that stays at "Copied" once used.
class CommandBlock : public QWidget {
    Q_OBJECT
public:
    explicit CommandBlock(const QString& command, QWidget* parent = nullptr);
    void setCommand(const QString& command);
    [[nodiscard]] QString command() const { return m_command; }
    [[nodiscard]] CopyButton* copyButton() const { return m_copy; }

private:
    QString m_command;
    SelectableText* m_text = nullptr;
    CopyButton* m_copy = nullptr;
};

} // namespace corvane
