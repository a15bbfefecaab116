#pragma once

// The toast over the preview that shows a verification code the server has just
// logged, with a copy button that reads "Copied" for two seconds after each
// press, and a dismiss button.

#include "app/widgets/themed.h"
#include "packages/tovril/src/foundation/ticker.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace tovril {
class TovrilButton;
class TovrilIcon;
class TovrilText;
} // namespace tovril

namespace corvane {

// "Verification code " and the code in the monospace font, on one line ending
// in an ellipsis.
class VerificationCodeLine : public QWidget, public tovril::ScopeDependent {
    Q_OBJECT
public:
    explicit VerificationCodeLine(QString code, QWidget* parent = nullptr);
    void setCode(const QString& code);
    [[nodiscard]] const QString& code() const { return m_code; }
    // The text as shown at the current width (the code cut with an ellipsis when
    // it must be).
    [[nodiscard]] QString shownText() const;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    void dependencyChanged() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] QFont prefixFont() const;
    [[nodiscard]] QFont codeFont() const;
    [[nodiscard]] QString shownCode() const;
    QString m_code;
};

class RegistrationCodeToast : public ThemedBox {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 380;
    static constexpr std::chrono::milliseconds kCopiedFor { 2000 };

    RegistrationCodeToast(QString code, std::function<void()> onDismiss, QWidget* parent = nullptr);
    ~RegistrationCodeToast() override;

    // A different code clears the copied state at once.
    void setCode(const QString& code);
    [[nodiscard]] const QString& code() const { return m_code; }
    [[nodiscard]] bool isCopied() const { return m_copied; }
    void copy();

    [[nodiscard]] tovril::TovrilButton* copyButton() const { return m_copyButton; }
    [[nodiscard]] tovril::TovrilButton* dismissButton() const { return m_dismissButton; }
    [[nodiscard]] QString copyLabel() const;
    [[nodiscard]] VerificationCodeLine* line() const { return m_line; }

private:
    void setCopied(bool copied);

    QString m_code;
    std::function<void()> m_onDismiss;
    bool m_copied = false;
    std::unique_ptr<tovril::TickerHandle> m_copyTimer;
    VerificationCodeLine* m_line;
    tovril::TovrilButton* m_copyButton;
    tovril::TovrilIcon* m_copyIcon;
    tovril::TovrilText* m_copyText;
    tovril::TovrilButton* m_dismissButton;
};

} // namespace corvane
