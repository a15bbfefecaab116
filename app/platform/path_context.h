#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace corvane {

// Path arithmetic in one style (POSIX or Windows) relative to a current directory. Windows
// paths must be handled on every host because toolchain decisions are made for whatever host
// value is given; std::filesystem on Linux treats '\' as an ordinary character.
class PathContext {
public:
    enum class Style { Posix, Windows };

    PathContext(Style style, QString currentDirectory);

    [[nodiscard]] Style style() const { return m_style; }
    [[nodiscard]] bool isWindows() const { return m_style == Style::Windows; }
    [[nodiscard]] QChar separator() const { return isWindows() ? QLatin1Char('\\') : QLatin1Char('/'); }
    [[nodiscard]] const QString& current() const { return m_current; }

    [[nodiscard]] bool isSeparator(QChar c) const;
    [[nodiscard]] qsizetype rootLength(const QString& path) const;
    [[nodiscard]] bool isAbsolute(const QString& path) const { return rootLength(path) > 0; }
    [[nodiscard]] bool isRelative(const QString& path) const { return !isAbsolute(path); }
    // A Windows path such as "\foo" that names a folder on the current drive.
    [[nodiscard]] bool isRootRelative(const QString& path) const;

    [[nodiscard]] QString join(const QStringList& parts) const;
    template <typename... Parts> [[nodiscard]] QString join(const QString& first, const Parts&... rest) const
    {
        return join(QStringList { first, QString(rest)... });
    }
    [[nodiscard]] QStringList split(const QString& path) const;
    [[nodiscard]] QString normalize(const QString& path) const;
    [[nodiscard]] QString absolute(const QString& path) const;
    [[nodiscard]] QString basename(const QString& path) const;
    [[nodiscard]] QString basenameWithoutExtension(const QString& path) const;
    [[nodiscard]] QString dirname(const QString& path) const;
    // From the last '.' of the file name; a leading '.' does not count.
    [[nodiscard]] QString extension(const QString& path) const;
    // `path` expressed from `from` (default: the current directory); none when the two have
    // different roots (another drive on Windows).
    [[nodiscard]] std::optional<QString> relative(const QString& path, const QString& from = {}) const;
    [[nodiscard]] bool isWithin(const QString& parent, const QString& child) const;
    // Same file name after making both absolute and normalising; Windows ignores letter case.
    [[nodiscard]] bool equals(const QString& a, const QString& b) const;

    static const PathContext& posix();
    static const PathContext& windows();

private:
    struct Parsed {
        QString root;
        QStringList parts;
    };
    [[nodiscard]] Parsed parse(const QString& path) const;
    [[nodiscard]] QStringList normalizedParts(const Parsed& parsed) const;
    [[nodiscard]] bool partEquals(const QString& a, const QString& b) const;
    [[nodiscard]] bool needsSeparator(const QString& path) const;

    Style m_style;
    QString m_current;
};

} // namespace corvane
