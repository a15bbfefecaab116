// The verification-code toast: "Copied" for two seconds after each press on the kit's clock, a
// new code resets it, dismissing asks the owner.

#include "app/preview/registration_code_toast.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/decorator.h"
#include "tests/screens/screen_test.h"

#include <QClipboard>
#include <QGuiApplication>

namespace corvane::test {
namespace {

// Puts a toast on screen and counts its dismiss requests. Time moves only when a test advances the
// ticker, so the two seconds are exact and need no real waiting.
class code_toast : public ScreenTest {
protected:
    // The callback captures the fixture, so the toast must not call it once the fixture is gone.
    RegistrationCodeToast* showToast(const QString& code)
    {
        auto* toast = new RegistrationCodeToast(code, [this] { ++dismissed; });
        show(toast, QSize(480, 120));
        return toast;
    }
    // Settles after the click so that work queued by the press is done before the caller checks
    // anything.
    void press(tovril::TovrilButton* button)
    {
        QTest::mouseClick(button->body(), Qt::LeftButton);
        settle();
    }
    int dismissed = 0;
};

TEST_F(code_toast, CopiedLastsTwoSecondsAfterTheLatestPress)
{
    RegistrationCodeToast* toast = showToast(QStringLiteral("493021"));
    EXPECT_EQ(toast->copyLabel(), QStringLiteral("Copy"));
    press(toast->copyButton());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("493021"));
    EXPECT_EQ(toast->copyLabel(), QStringLiteral("Copied"));

    ticker().advance(std::chrono::milliseconds(1500));
    press(toast->copyButton());
    // This is 3000 ms after the first press but only 1500 ms after the second. A timer left over
    // from the first press would have ended at 2000 ms and failed the next check.
    ticker().advance(std::chrono::milliseconds(1500));
    EXPECT_EQ(toast->copyLabel(), QStringLiteral("Copied"));
    ticker().advance(std::chrono::milliseconds(500));
    EXPECT_EQ(toast->copyLabel(), QStringLiteral("Copy"));
    EXPECT_FALSE(toast->isCopied());
}

TEST_F(code_toast, ANewCodeShowsCopyAtOnceAndDismissAsksTheOwner)
{
    RegistrationCodeToast* toast = showToast(QStringLiteral("493021"));
    press(toast->copyButton());
    toast->setCode(QStringLiteral("777001"));
    EXPECT_EQ(toast->copyLabel(), QStringLiteral("Copy"));
    EXPECT_EQ(toast->line()->shownText(), QStringLiteral("Verification code 777001"));
    // The old timer does not come back to change anything.
    press(toast->copyButton());
    // One millisecond short of the full two seconds, counted from the press after the code
    // changed.
    ticker().advance(std::chrono::milliseconds(1999));
    EXPECT_TRUE(toast->isCopied());

    // Dismissing only tells the owner. The toast is still there afterwards, and its width is read
    // next.
    press(toast->dismissButton());
    EXPECT_EQ(dismissed, 1);
    EXPECT_LE(toast->width(), RegistrationCodeToast::kMaxWidth);
}

TEST_F(code_toast, ALongCodeEndsInAnEllipsisOnOneLine)
{
    // Sixty digits are too wide for the toast, so it stops at exactly its maximum width and cuts
    // the text with the single ellipsis character U+2026, not three dots.
    RegistrationCodeToast* toast = showToast(QString(60, QLatin1Char('7')));
    EXPECT_EQ(toast->width(), RegistrationCodeToast::kMaxWidth);
    const QString shown = toast->line()->shownText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Verification code 777")));
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
}

} // namespace
} // namespace corvane::test
