/*
 * Writes a theme as text and builds a fixed reference theme. dumpThemeData visits the theme's
 * fields in order and hands each one to a Dumper, which picks a format from the value's static
 * type. Records recurse with a longer path until a plain value is reached, so nested settings end
 * up as single lines. The lines gather in the Dumper and are joined once the walk is over.
 */
#include "packages/tovril/src/theme/data_dump.h"

#include <QStringList>

namespace tovril {

namespace {

QString strategiesText(const TovrilHoverStrategySet& set)
{
    // Indexed by the enum's numeric value, so the order must match TovrilHoverStrategy; an
    // enumerator added at its end without a name here would not be printed.
    static const char* const names[] = { "onTap", "onTapDown", "onTapUp", "onTapCancel", "onTapOutside",
        "onDoubleTapDown", "onDoubleTapCancel", "onLongPressDown", "onLongPressStart", "onLongPressEnd",
        "onLongPressUp", "onLongPressCancel" };
    QStringList members;
    for (int i = 0; i < int(std::size(names)); ++i) {
        if (set.contains(TovrilHoverStrategy(i)))
            members.append(QString::fromLatin1(names[i]));
    }
    return QLatin1Char('{') + members.join(QStringLiteral(", ")) + QLatin1Char('}');
}

class Dumper {
public:
    void line(const QString& path, const QString& text)
    {
        m_lines.append(path + QStringLiteral(": ") + text);
    }

    template <class T> void value(const QString& path, const T& v)
    {
        if constexpr (record::Record<T>) {
            T::forEachField([&](const char* name, auto member) {
                // An absent member produces no line; a present one is unwrapped and extends the
                // path, as in primaryButtonTheme.decoration.
                if (v.*member)
                    value(path + QLatin1Char('.') + QString::fromLatin1(name), *(v.*member));
            });
            // canMerge is handled apart from the visited fields and printed only when false, so a
            // missing line means true.
            if (!v.canMerge)
                line(path + QStringLiteral(".canMerge"), QStringLiteral("false"));
        } else if constexpr (std::is_same_v<T, TovrilColorScheme>) {
            T::forEachColor([&](const char* name, auto member) {
                line(path + QLatin1Char('.') + QString::fromLatin1(name), (v.*member).toString());
            });
            // The extra ".custom." segment keeps a custom colour from sharing a path with a
            // built-in one.
            for (const auto& [name, color] : v.custom)
                line(path + QStringLiteral(".custom.") + name, color.toString());
        } else if constexpr (std::is_same_v<T, TovrilTextTheme>) {
            T::forEachRole([&](const char* name, auto member) {
                line(path + QLatin1Char('.') + QString::fromLatin1(name), (v.*member).toString());
            });
            line(path + QStringLiteral(".family"), v.family);
        } else if constexpr (std::is_same_v<T, TovrilHoverStrategies>) {
            // All four texts go into one arg call, so a percent sequence inside a value is not
            // taken for a placeholder.
            line(path,
                QStringLiteral("hover %1, unhover %2, longPressDuration %3, hook %4")
                    .arg(strategiesText(v.hover), strategiesText(v.unhover), valueText(v.longPressDuration),
                        v.onHoverChange ? QStringLiteral("set") : QStringLiteral("none")));
        } else if constexpr (std::is_same_v<T, TovrilBreakpoints>) {
            line(path,
                QStringLiteral("tn %1, sm %2, md %3, lg %4, xl %5, xxl %6")
                    .arg(formatNumber(v.tn.value), formatNumber(v.sm.value), formatNumber(v.md.value),
                        formatNumber(v.lg.value), formatNumber(v.xl.value), formatNumber(v.xxl.value)));
        } else if constexpr (std::is_same_v<T, TovrilThemeVariantRef>) {
            line(path, v ? v->toString() : QStringLiteral("null"));
        } else {
            line(path, valueText(v));
        }
    }

    [[nodiscard]] QString text() const { return m_lines.join(QLatin1Char('\n')) + QLatin1Char('\n'); }

private:
    QStringList m_lines;
};

} // namespace

QString dumpThemeData(const TovrilThemeData& theme)
{
    Dumper dumper;
    theme.forEachField([&](const char* name, const auto& v) { dumper.value(QString::fromLatin1(name), v); });
    return dumper.text();
}

TovrilThemeData referenceThemeData(Brightness brightness, bool disableSecondaryBorder)
{
    // Any brightness other than dark gets the light scheme; the accent is applied to either before
    // it is stored.
    const TovrilColorScheme scheme = brightness == Brightness::dark
        ? TovrilSlateColorScheme::dark().applyAccent()
        : TovrilSlateColorScheme::light().applyAccent();
    return TovrilThemeData({
        .colorScheme = scheme,
        .brightness = brightness,
        .radius = BorderRadius::circular(8),
        .textTheme = TovrilTextTheme(),
        .disableSecondaryBorder = disableSecondaryBorder,
        .style = TovrilStyleTokens::quilla(),
    });
}

} // namespace tovril
