/*
 * Draws a verification code in a themed box with a copy and a dismiss button. VerificationCodeLine
 * measures and paints the text, taking its fonts and colour from the theme at each use, so a theme
 * change needs just a new layout and repaint. RegistrationCodeToast owns the code and the copied
 * state, and passes a changed code on to the line. A successful copy switches the button's icon
 * and label and starts a timer that switches them back; a new code cancels that timer.
 */
#include "app/preview/registration_code_toast.h"

#include "app/theme/app_icons.h"
#include "app/theme/app_theme.h"
#include "app/widgets/error_banner.h"
#include "packages/tovril/src/widgets/building_blocks.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/icon.h"
#include "packages/tovril/src/widgets/text.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

namespace corvane {

namespace {

// The trailing space is the gap before the code, as the two parts are drawn separately in
// different fonts.
const QString kPrefix = QStringLiteral("Verification code ");

tovril::TextStyle lineStyle(const tovril::TovrilThemeData& theme)
{
    tovril::TextStyle style = theme.textTheme().small;
    style.fontSize = 13;
    style.color = theme.colorScheme().foreground;
    return style;
}

} // namespace

// --- VerificationCodeLine
// --------------------------------------------------------------------

VerificationCodeLine::VerificationCodeLine(QString code, QWidget* parent)
    : QWidget(parent)
    , m_code(std::move(code))
{
    setObjectName(QStringLiteral("preview.codeToast.text"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void VerificationCodeLine::setCode(const QString& code)
{
    // The size hint depends on the code's width, so the layout must ask for it again as well as
    // the line being repainted.
    m_code = code;
    updateGeometry();
    update();
}

void VerificationCodeLine::dependencyChanged()
{
    updateGeometry();
    update();
}

QFont VerificationCodeLine::prefixFont() const { return lineStyle(themeAbove(this)).toQFont(); }

QFont VerificationCodeLine::codeFont() const
{
    // Shares size and colour with the prefix through lineStyle; the family and weight alone
    // differ.
    tovril::TextStyle style = lineStyle(themeAbove(this));
    style.fontFamily = kMonoFont;
    style.fontWeight = tovril::FontWeight::w600;
    return style.toQFont();
}

QString VerificationCodeLine::shownCode() const
{
    const double room = width() - QFontMetricsF(prefixFont()).horizontalAdvance(kPrefix);
    return QFontMetricsF(codeFont()).elidedText(m_code, Qt::ElideRight, std::max(0.0, room));
}

// Follows the same two cases as paintEvent, so a change to how the line is cut must be made in
// both.
QString VerificationCodeLine::shownText() const
{
    const double prefixWidth = QFontMetricsF(prefixFont()).horizontalAdvance(kPrefix);
    if (prefixWidth > width())
        return QFontMetricsF(prefixFont()).elidedText(kPrefix, Qt::ElideRight, width());
    return kPrefix + shownCode();
}

QSize VerificationCodeLine::sizeHint() const
{
    const QFontMetricsF prefix(prefixFont());
    const QFontMetricsF code(codeFont());
    const double height = std::max(prefix.height(), code.height());
    // Rounded up so that a fractional text width is not cut at the hinted size: 110.4 for the
    // prefix and 52.3 for the code give 163.
    return QSize(int(std::ceil(prefix.horizontalAdvance(kPrefix) + code.horizontalAdvance(m_code))),
        int(std::ceil(height)));
}

// A minimum width of zero lets the layout squeeze the line below its text, which is then shortened
// with an ellipsis.
QSize VerificationCodeLine::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

void VerificationCodeLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const tovril::TovrilThemeData& theme = themeAbove(this);
    // Dereferencing the optional colour relies on lineStyle having set it.
    painter.setPen(lineStyle(theme).color->toQColor());
    const QFontMetricsF prefixMetrics(prefixFont());
    const QFontMetricsF codeMetrics(codeFont());
    const double ascent = std::max(prefixMetrics.ascent(), codeMetrics.ascent());
    // Both parts stand on one baseline, taken from the larger ascent, with the taller font's
    // height centred in the widget. With a height of 20, font heights of 15 and 17 and ascents of
    // 12 and 13, it is (20 - 17) / 2 + 13 = 14.5.
    const double baseline = (height() - std::max(prefixMetrics.height(), codeMetrics.height())) / 2 + ascent;
    const double prefixWidth = prefixMetrics.horizontalAdvance(kPrefix);
    painter.setFont(prefixFont());
    // When even the prefix does not fit, it is shortened and the code is not drawn at all.
    if (prefixWidth > width()) {
        painter.drawText(QPointF(0, baseline), prefixMetrics.elidedText(kPrefix, Qt::ElideRight, width()));
        return;
    }
    painter.drawText(QPointF(0, baseline), kPrefix);
    painter.setFont(codeFont());
    painter.drawText(QPointF(prefixWidth, baseline), shownCode());
}

// --- RegistrationCodeToast
// -------------------------------------------------------------------

RegistrationCodeToast::RegistrationCodeToast(QString code, std::function<void()> onDismiss, QWidget* parent)
    : ThemedBox(
        [](const tovril::TovrilThemeData& theme) {
            const bool dark = theme.brightness() == tovril::Brightness::dark;
            // A dark theme gets a white edge at 65 percent opacity in place of the theme's border
            // colour.
            const tovril::Color edge
                = dark ? tovril::Color::fromArgbF(0.65, 1, 1, 1) : theme.colorScheme().border;
            return tovril::TovrilShadowDecoration::box(
                tovril::TovrilBoxBorder::all(
                    { .color = edge, .width = 1, .style = tovril::BorderStyle::solid }),
                theme.radii().scale(1.25), theme.colorScheme().card,
                tovril::newShadows({ tovril::BoxShadow { .color = tovril::Color::fromArgbF(0.28, 0, 0, 0),
                    .offset = { 0, 6 },
                    .blurRadius = 18 } }));
        },
        parent)
    , m_code(std::move(code))
    , m_onDismiss(std::move(onDismiss))
{
    setObjectName(QStringLiteral("preview.codeToast"));
    setMaximumWidth(kMaxWidth);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 8, 10);
    row->setSpacing(0);
    auto* glyph = new tovril::TovrilIcon(AppIcons::code, 16.0);
    row->addWidget(glyph, 0, Qt::AlignVCenter);
    tovril::addGap(row, 2.5);
    m_line = new VerificationCodeLine(m_code);
    // The stretch factor of 1 gives spare width to the code line, while the icon and the buttons
    // have none.
    row->addWidget(m_line, 1, Qt::AlignVCenter);
    tovril::addGap(row, 1);

    // The icon and the text are kept as members because setCopied changes them in place inside the
    // button.
    m_copyIcon = new tovril::TovrilIcon(AppIcons::copy, 14.0);
    m_copyText = new tovril::TovrilText(QStringLiteral("Copy"));
    m_copyButton = new tovril::TovrilButton({ .variant = tovril::TovrilButtonVariant::ghost,
                                                .size = tovril::TovrilButtonSize::sm,
                                                .onPressed = [this] { copy(); } },
        m_copyText, m_copyIcon);
    m_copyButton->setObjectName(QStringLiteral("preview.codeToast.copy"));
    row->addWidget(m_copyButton, 0, Qt::AlignVCenter);
    m_dismissButton = new tovril::TovrilButton({ .variant = tovril::TovrilButtonVariant::ghost,
                                                   .size = tovril::TovrilButtonSize::sm,
                                                   .onPressed =
                                                       [this] {
                                                           // The press does not hide or delete the toast here;
                                                           // that is left to the callback, which may be empty.
                                                           if (m_onDismiss)
                                                               m_onDismiss();
                                                       } },
        new tovril::TovrilIcon(AppIcons::x, 14.0));
    m_dismissButton->setObjectName(QStringLiteral("preview.codeToast.dismiss"));
    row->addWidget(m_dismissButton, 0, Qt::AlignVCenter);
}

RegistrationCodeToast::~RegistrationCodeToast() = default;

QString RegistrationCodeToast::copyLabel() const { return m_copyText->text(); }

void RegistrationCodeToast::setCode(const QString& code)
{
    // Setting the same code again returns early, so a running "Copied" state is not cut short.
    if (code == m_code)
        return;
    m_code = code;
    m_line->setCode(code);
    // Dropping the handle cancels the pending switch back, which the next line performs at once.
    m_copyTimer.reset();
    setCopied(false);
}

void RegistrationCodeToast::copy()
{
    // A write the system refused leaves the toast as it was.
    if (!copyTextToClipboard(m_code))
        return;
    setCopied(true);
    // A new press starts the two seconds again; the handle cancels the timer with
    // the toast.
    m_copyTimer = tovril::Ticker::instance().schedule(kCopiedFor, [this] { setCopied(false); });
}

void RegistrationCodeToast::setCopied(bool copied)
{
    // The flag, the icon and the label change together here, so isCopied and copyLabel agree.
    m_copied = copied;
    m_copyIcon->setCodePoint(copied ? AppIcons::check : AppIcons::copy);
    m_copyText->setText(copied ? QStringLiteral("Copied") : QStringLiteral("Copy"));
}

} // namespace corvane
