/*
 * Publishes theme data through scopes on a host widget and derives from it what text, icons and
 * Qt's own widgets draw with. Lookups start at a context: maybeOf may come back empty, while of
 * turns that into an exception that describes the context. The animated variant leaves timing to
 * an AnimatedScope and supplies only the interpolation. A theme scope sets up its scopes first and
 * then fills the derived ones in applyDerived, which setData runs again for new data.
 */
#include "packages/tovril/src/widgets/theme.h"

#include "packages/tovril/src/widgets/icon.h"
#include "packages/tovril/src/widgets/text.h"
#include "packages/tovril/src/widgets/toolkit_theme.h"

namespace tovril {

TovrilTheme::TovrilTheme(QWidget* host, TovrilThemeData data)
    : Scope<TovrilThemeData>(host, std::move(data))
{
}

const TovrilThemeData* TovrilTheme::maybeOf(const QWidget* context, bool listen)
{
    return Scope<TovrilThemeData>::maybeOf(context, listen);
}

const TovrilThemeData& TovrilTheme::of(const QWidget* context, bool listen)
{
    if (const TovrilThemeData* data = maybeOf(context, listen))
        return *data;
    throw MissingAncestor(missingText(context));
}

QString TovrilTheme::missingText(const QWidget* context)
{
    // The text keeps its leading blanks and line breaks exactly.
    return QStringLiteral(
               "        TovrilTheme.of() called with a context that does not contain a TovrilTheme.\n\n"
               "        No TovrilTheme ancestor could be found starting from the context that was "
               "passed to TovrilTheme.of(). \n"
               "        This can happen because you do not have a TovrilApp widget (which introduces "
               "a TovrilTheme), \n"
               "        or it can happen if the context you use comes from a widget above this "
               "widget.\n\n"
               "        The context used was: ")
        + describeWidget(context);
}

TovrilAnimatedTheme::TovrilAnimatedTheme(
    QWidget* host, TovrilThemeData data, Microseconds duration, Curve curve, Ticker* ticker)
    : QObject(host)
    , m_animated(new AnimatedScope<TovrilThemeData>(
          host, std::move(data),
          [](const TovrilThemeData& a, const TovrilThemeData& b, double t) {
              return TovrilThemeData::lerp(a, b, t);
          },
          duration, curve, ticker))
{
}

void TovrilAnimatedTheme::setData(TovrilThemeData data) { m_animated->setTarget(std::move(data)); }

QPalette tovrilPaletteFrom(const TovrilThemeData& data)
{
    const TovrilColorScheme& scheme = data.colorScheme();
    QPalette palette;
    const QColor background = scheme.background.toQColor();
    const QColor foreground = scheme.foreground.toQColor();
    // The three groups get the same colours, so the palette by itself shows no difference between
    // an active, an inactive and a disabled widget.
    for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        palette.setColor(group, QPalette::Window, background);
        palette.setColor(group, QPalette::Base, background);
        palette.setColor(group, QPalette::AlternateBase, scheme.muted.toQColor());
        palette.setColor(group, QPalette::WindowText, foreground);
        palette.setColor(group, QPalette::Text, foreground);
        palette.setColor(group, QPalette::ButtonText, scheme.primaryForeground.toQColor());
        palette.setColor(group, QPalette::Button, scheme.primary.toQColor());
        palette.setColor(group, QPalette::Highlight, scheme.selection.toQColor());
        palette.setColor(group, QPalette::HighlightedText, foreground);
        palette.setColor(group, QPalette::PlaceholderText, scheme.mutedForeground.toQColor());
        // Tooltips are inverted: the foreground colour becomes their ground and the background
        // colour their text.
        palette.setColor(group, QPalette::ToolTipBase, scheme.foreground.toQColor());
        palette.setColor(group, QPalette::ToolTipText, background);
        palette.setColor(group, QPalette::Mid, scheme.border.toQColor());
    }
    return palette;
}

TovrilThemeScope::TovrilThemeScope(QWidget* host, TovrilThemeData data, bool scopeFlag)
    : QObject(host)
    , m_host(host)
    , m_scopeFlag(scopeFlag)
{
    // The data is copied here, not moved, because applyDerived below still reads it.
    m_theme = new TovrilTheme(host, data);
    // Both derived scopes start with empty values because applyDerived fetches them from the host
    // and uses the result unchecked: they have to be attached before it runs.
    new Scope<DefaultTextStyle>(host, DefaultTextStyle {});
    new Scope<IconThemeData>(host, IconThemeData {});
    applyDerived(data);
}

void TovrilThemeScope::setData(TovrilThemeData data)
{
    // The derived values come first, while the data is still whole. The next line moves it into
    // the theme scope, so the two steps can't simply be swapped.
    applyDerived(data);
    m_theme->setValue(std::move(data));
}

TextStyle defaultTextStyleOf(const TovrilThemeData& data)
{
    TextStyle paragraph = data.textTheme().p;
    // Only the colour is replaced, and on a copy: the paragraph role in the theme keeps its own.
    paragraph.color = data.colorScheme().foreground;
    return paragraph;
}

void TovrilThemeScope::applyDerived(const TovrilThemeData& data)
{
    Scope<DefaultTextStyle>::attached(m_host)->setValue(DefaultTextStyle { defaultTextStyleOf(data) });
    Scope<IconThemeData>::attached(m_host)->setValue(IconThemeData { 16, data.colorScheme().foreground });
    applyToolkitTheme(m_host, tovrilToolkitThemeFrom(data));
}

} // namespace tovril
