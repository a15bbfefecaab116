/*
 * Shows failures and commands as text that can be selected and copied. The banner keeps its
 * message, detail and output as strings and rebuilds the content of one lasting themed box from
 * them, so the copied mark has to be carried across each rebuild. Its copy button asks for the
 * text through a callback at the click, writes it to the clipboard and switches to the check when
 * the same text reads back. The detail view fits its height to its wrapped text, up to a cap. A
 * command block is built once and uses the same button.
 */
#include "app/widgets/error_banner.h"

#include "app/theme/app_icons.h"
#include "app/theme/app_theme.h"
#include "app/widgets/themed.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/icon.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace corvane {

using namespace tovril;

namespace {

constexpr int kDetailMaxHeight = 150;

TextStyle messageStyle(const TovrilThemeData& theme)
{
    return theme.textTheme().muted.copyWith({ .color = theme.colorScheme().destructive });
}

// One line of the message: the glyph's box is this high so that it sits on the first line.
double messageLineHeight(const TovrilThemeData& theme)
{
    // With neither value set this is 14 * 1.2 = 16.8, which rebuild() rounds to a line of 17 px.
    const TextStyle style = messageStyle(theme);
    return style.fontSize.value_or(14) * style.height.value_or(1.2);
}

// The detail: read-only monospace text with a line height of 1.4, at most 150 px high, then it
// scrolls.
class DetailView final : public QTextEdit {
public:
    explicit DetailView(QWidget* parent = nullptr)
        : QTextEdit(parent)
    {
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setLineWrapMode(QTextEdit::WidgetWidth);
        viewport()->setAutoFillBackground(false);
        setAttribute(Qt::WA_TranslucentBackground);
        // The height is fixed because fitHeight() sets it from the content; the layout decides the
        // width alone.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Without a margin the document's height is that of the text, which is what fitHeight()
        // measures.
        document()->setDocumentMargin(0);
    }

    // Takes its colours from the theme found from this widget, so the view should already be in
    // its parent's layout when this is called.
    void setDetail(const QString& text)
    {
        const TovrilThemeData& theme = themeAbove(this);
        const TextStyle style
            = mutedTextStyle(theme).copyWith({ .fontFamily = kMonoFont, .fontSize = 10.5, .height = 1.4 });
        setFont(style.toQFont());
        QPalette palette = this->palette();
        palette.setColor(
            QPalette::Text, style.color.value_or(theme.colorScheme().mutedForeground).toQColor());
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Highlight, theme.colorScheme().selection.toQColor());
        setPalette(palette);
        setPlainText(text);
        // The line height is a block format, so it can be merged only once setPlainText() has made
        // the blocks; the height is fitted last because it depends on both. 140 percent matches
        // the 1.4 in the style.
        QTextCursor cursor(document());
        cursor.select(QTextCursor::Document);
        QTextBlockFormat format;
        format.setLineHeight(140, QTextBlockFormat::ProportionalHeight);
        cursor.mergeBlockFormat(format);
        fitHeight();
    }

    void fitHeight()
    {
        // The document wraps at the viewport's width, and the floor of 1 keeps a zero width from
        // reaching it. A text 42.3 px high then gives a height of 43, while one of 320 px is held
        // at 150 and scrolls.
        document()->setTextWidth(std::max(1, viewport()->width()));
        const int content = int(std::ceil(document()->size().height()));
        setFixedHeight(std::clamp(content, 1, kDetailMaxHeight));
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QTextEdit::resizeEvent(event);
        // A new width wraps the text differently and so changes its height. Setting the height may
        // resize the view once more, but setting the same height again does nothing, which ends
        // the chain.
        fitHeight();
    }
};

} // namespace

CopyButton::CopyButton(
    QString label, std::function<QString()> text, std::optional<double> side, QWidget* parent)
    : QWidget(parent)
    , m_label(std::move(label))
    , m_text(std::move(text))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_icon = new TovrilIcon(AppIcons::copy, 14);
    TovrilIconButtonArgs args { .variant = TovrilButtonVariant::ghost,
        .onPressed = [this] { copy(); },
        .semanticsLabel = m_label,
        .iconSize = 14 };
    // With a side the button is a square of that size, and the padding goes so that the 14 px
    // glyph has room. Without one the kit's own size and padding stay.
    if (side) {
        args.width = side;
        args.height = side;
        args.padding = Insets::all(0);
    }
    m_button = new TovrilIconButton(args, m_icon);
    m_tooltip = new TextTooltip(m_label, m_button);
    layout->addWidget(m_tooltip);
    // Comes last because it writes to both the icon and the tooltip, which must exist by then.
    setCopied(false);
}

QString CopyButton::tooltipText() const { return m_copied ? QStringLiteral("Copied") : m_label; }

void CopyButton::setCopied(bool copied)
{
    // Set before the tooltip is updated, since tooltipText() reads it.
    m_copied = copied;
    m_icon->setCodePoint(copied ? AppIcons::check : AppIcons::copy);
    m_tooltip->setText(tooltipText());
}

bool copyTextToClipboard(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->setText(text);
    // setText() reports no failure, so reading the text back is how a refused write is noticed.
    return clipboard->text() == text;
}

// The text is asked for at the click, so the owner's current strings are copied rather than those
// from construction. An empty callback copies an empty string.
void CopyButton::copy()
{
    // A write the system refused leaves the button as it was.
    if (copyTextToClipboard(m_text ? m_text() : QString()))
        setCopied(true);
}

ErrorBanner::ErrorBanner(
    const QString& message, const QString& detail, const QString& output, QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The box outlives the rebuilds; only its layout and children are replaced. Its border is the
    // destructive colour at 0.35 opacity over a fill of the same colour at 0.08.
    m_box = new ThemedBox([](const TovrilThemeData& theme) {
        const Color destructive = theme.colorScheme().destructive;
        const BoxBorderSide side {
            .color = destructive.withAlpha(0.35), .width = 1, .style = BorderStyle::solid
        };
        return TovrilShadowDecoration::box(
            TovrilBoxBorder { side, side, side, side }, theme.radius(), destructive.withAlpha(0.08), nullptr);
    });
    outer->addWidget(m_box);
    m_message = message;
    m_detail = detail;
    m_output = output;
    rebuild();
}

// Builds the content of the box anew from the stored strings. Pointers to the old children, such
// as an earlier copyButton(), are invalid afterwards.
void ErrorBanner::rebuild()
{
    // Read before the old button is deleted below, and given to its successor.
    const bool copied = m_copy && m_copy->isCopied();
    // A widget holds one layout at a time, so the old one must go before a new one can be
    // installed. Deleting a layout leaves its widgets alive, hence the loop. It takes direct
    // children only, because deeper ones die with their parents and would be left dangling in the
    // list.
    delete m_box->layout();
    for (QWidget* child : m_box->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        delete child;
    // A button is made again only when there is a detail; without this, isCopied() would read a
    // deleted one.
    m_copy = nullptr;
    m_detailText = nullptr;

    auto* column = new QVBoxLayout(m_box);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->setAlignment(Qt::AlignTop);
    const TovrilThemeData& theme = themeAbove(this);
    const int line = int(std::lround(messageLineHeight(theme)));

    auto* icon = new TovrilIcon(AppIcons::circleAlert, 14, theme.colorScheme().destructive);
    icon->setObjectName(QStringLiteral("errorBanner.icon"));
    icon->setFixedSize(14, line);
    row->addWidget(icon, 0, Qt::AlignTop);

    m_messageText = new SelectableText(m_message, messageStyle);
    m_messageText->setObjectName(QStringLiteral("errorBanner.message"));
    // The policy first: turning wrapping on marks the height as following the width.
    m_messageText->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_messageText->setWordWrap(true);
    // No alignment flag here: the layout would then ignore the wrapped text's height for width.
    row->addWidget(m_messageText, 1);

    if (!m_detail.isEmpty()) {
        // The line height also serves as the button's side, so the button lines up with the glyph
        // and the first line of the message.
        m_copy = new CopyButton(
            QStringLiteral("Copy error and output"), [this] { return copyText(); }, line);
        m_copy->setObjectName(QStringLiteral("errorBanner.copy"));
        m_copy->setCopied(copied);
        row->addWidget(m_copy, 0, Qt::AlignTop);
    }
    // The row had no parent widget so far; adding it here makes its widgets children of the box.
    column->addLayout(row);

    if (!m_detail.isEmpty()) {
        auto* detail = new DetailView;
        detail->setObjectName(QStringLiteral("errorBanner.detail"));
        column->addWidget(detail);
        // Called after addWidget(), which gives the view its parent, so that the theme lookup
        // starts from its place in the box.
        detail->setDetail(m_detail);
        m_detailText = nullptr;
    }
}

void ErrorBanner::setInputs(const QString& message, const QString& detail, const QString& output)
{
    const bool changed = message != m_message || detail != m_detail || output != m_output;
    // Worked out before the fields are overwritten and the button replaced. rebuild() carries the
    // old mark over by itself, so the call after it is what clears the mark when an input changed.
    const bool copied = !changed && isCopied();
    m_message = message;
    m_detail = detail;
    m_output = output;
    rebuild();
    if (m_copy)
        m_copy->setCopied(copied);
}

bool ErrorBanner::isCopied() const { return m_copy && m_copy->isCopied(); }

QString ErrorBanner::copyText() const
{
    // The output wins over the detail. Message "Failed", detail "exit 1" and no output give
    // "Failed", an empty line, then "exit 1" between fence lines; with neither, the message goes
    // alone and unfenced.
    const QString log = !m_output.isEmpty() ? m_output : m_detail;
    if (log.isEmpty())
        return m_message;
    return m_message + QStringLiteral("\n\n```\n") + log + QStringLiteral("\n```");
}

CommandBlock::CommandBlock(const QString& command, QWidget* parent)
    : QWidget(parent)
    , m_command(command)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new ThemedBox([](const TovrilThemeData& theme) {
        return TovrilShadowDecoration::box(std::nullopt,
            theme.cardTheme().radius.value_or(theme.radii().lg()), theme.colorScheme().muted, nullptr);
    });
    outer->addWidget(card);
    auto* row = new QHBoxLayout(card);
    // The padding is read once, here, while the card's look and the text style are handed over as
    // functions of the theme. Fractions are cut off below: 12.5 becomes 12.
    const Insets padding = themeAbove(this).cardTheme().padding.value_or(Insets::all(8));
    row->setContentsMargins(int(padding.left), int(padding.top), int(padding.right), int(padding.bottom));
    row->setSpacing(8);
    m_text = new SelectableText(command, [](const TovrilThemeData& theme) {
        return theme.textTheme().small.copyWith({ .fontFamily = kMonoFont, .height = 1.7 });
    });
    m_text->setObjectName(QStringLiteral("commandBlock.text"));
    // The policy first: turning wrapping on marks the height as following the width.
    m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_text->setWordWrap(true);
    row->addWidget(m_text, 1);
    // Reads the member at the click, so setCommand() has no need to touch the button.
    m_copy = new CopyButton(QStringLiteral("Copy"), [this] { return m_command; });
    m_copy->setObjectName(QStringLiteral("commandBlock.copy"));
    row->addWidget(m_copy, 0, Qt::AlignTop);
}

void CommandBlock::setCommand(const QString& command)
{
    m_command = command;
    m_text->setText(command);
}

} // namespace corvane
