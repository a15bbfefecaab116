// The look itself: the scheme's colours as swatches, the text roles, and the wash badges.

#include "app/theme/app_theme.h"
#include "app/widgets/themed.h"
#include "packages/tovril/src/widgets/text.h"
#include "tools/corvane_gallery/screen_scene.h"

#include <QGridLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace corvane::gallery {
namespace {

using namespace tovril;

// One named colour of the scheme on a chip with a thin outline.
class Swatch final : public QWidget {
public:
    // Shows a look by drawing its parts. The builder walks the scheme's colours and makes a Swatch
    // for each from a name and a pointer to member, then adds text samples and badges below the
    // grid. The two halves get their theme differently: a swatch looks it up through its ancestors
    // at each paint, while the texts and badges are given styles from themeForLook once, when the
    // page is built.
    Swatch(QString name, Color TovrilColorScheme::*member)
        : m_name(std::move(name))
        , m_member(member)
    {
        // Four swatches and three 8 px gaps make 4 × 178 + 24 = 736 px, or 784 with the page's
        // side margins.
        setFixedSize(178, 48);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const TovrilThemeData& theme = themeAbove(this);
        // The member pointer names a field, not a value, so the same swatch works with whichever
        // scheme the theme holds at this moment.
        const Color color = theme.colorScheme().*m_member;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel offset centres the 1 px outline on whole pixels. At 0 the antialiased
        // line would be smeared over two pixels.
        const QRectF chip(0.5, 0.5, 30, 30);
        painter.setPen(theme.colorScheme().border.toQColor());
        painter.setBrush(color.toQColor());
        painter.drawRoundedRect(chip, 6, 6);
        painter.setPen(theme.colorScheme().foreground.toQColor());
        painter.setFont(theme.textTheme().small.copyWith({ .fontSize = 12 }).toQFont());
        // The text starts at 38, clear of the chip, whose outline ends at 31. Name and value each
        // get a 16 px line, from 0 and from 16.
        painter.drawText(QRectF(38, 0, width() - 38, 16), Qt::AlignLeft | Qt::AlignVCenter, m_name);
        painter.setPen(theme.colorScheme().mutedForeground.toQColor());
        painter.setFont(TextStyle { .fontFamily = kMonoFont, .fontSize = 11 }.toQFont());
        // HexArgb puts alpha first, so half-transparent black reads #80000000; this makes
        // see-through colours recognisable.
        painter.drawText(QRectF(38, 16, width() - 38, 16), Qt::AlignLeft | Qt::AlignVCenter,
            color.toQColor().name(QColor::HexArgb).toUpper());
    }

private:
    QString m_name;
    Color TovrilColorScheme::*m_member;
};

QWidget* buildThemeScene(const ScreenContext& context)
{
    QWidget* page = themedPage(context);
    const TovrilThemeData theme = themeForLook(context.look);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(12);
    column->addWidget(
        new TovrilText(QStringLiteral("App Corvane — ") + lookName(context.look), theme.textTheme().h4));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    int index = 0;
    // The running index fills the grid row by row in four columns: index 9 lands in row 2, column
    // 1, both counted from 0.
    TovrilColorScheme::forEachColor([&](const char* name, Color TovrilColorScheme::*member) {
        grid->addWidget(new Swatch(QString::fromLatin1(name), member), index / 4, index % 4);
        ++index;
    });
    column->addLayout(grid);
    const TovrilTextTheme& text = theme.textTheme();
    column->addWidget(new TovrilText(QStringLiteral("Heading h3 in Inter black"), text.h3));
    column->addWidget(new TovrilText(QStringLiteral("Large: the server is running"), text.large));
    column->addWidget(
        new TovrilText(QStringLiteral("Paragraph: open a project to start its server."), text.p));
    column->addWidget(
        new TovrilText(QStringLiteral("Medium weight and semibold weight"), UiTextWeight::semibold(text.p)));
    column->addWidget(
        new TovrilText(QStringLiteral("Muted: the preview waits for the server."), mutedTextStyle(theme)));
    // Only the font family is replaced; size and the other properties stay those of the small
    // role.
    column->addWidget(new TovrilText(QStringLiteral("vellmarch start --watch   # monospace"),
        text.small.copyWith({ .fontFamily = kMonoFont })));
    auto* badges = new QHBoxLayout;
    badges->setSpacing(8);
    badges->addWidget(appSuccessBadge(theme, QStringLiteral("Installed")));
    badges->addWidget(appWarningBadge(theme, QStringLiteral("Update available")));
    // Keeps the badges at their own width, at the left.
    badges->addStretch(1);
    column->addLayout(badges);
    return page;
}

const ScreenScene themeScene(QStringLiteral("theme"),
    QStringLiteral("Scheme colours, text roles and the wash badges of the look"), buildThemeScene);

} // namespace
} // namespace corvane::gallery
