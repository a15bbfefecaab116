#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>

#include <compare>
#include <optional>

namespace corvane {

// A parsed version number. Build metadata (after "+") is not kept.
//
// The order is not that of semantic versioning: an all-numeric pre-release counts as a later
// revision of its release, so 1.2.3-beta < 1.2.3 < 1.2.3-4.
class ToolVersion {
public:
    ToolVersion(qint64 major, qint64 minor, qint64 patch, QStringList pre = {});

    // A lower-case "v" prefix, one to three numbers, an optional pre-release and build suffix;
    // surrounding white space is ignored. None for anything else.
    [[nodiscard]] static std::optional<ToolVersion> tryParse(const std::optional<QString>& text);

    [[nodiscard]] qint64 major() const { return m_major; }
    [[nodiscard]] qint64 minor() const { return m_minor; }
    [[nodiscard]] qint64 patch() const { return m_patch; }
    [[nodiscard]] const QStringList& pre() const { return m_pre; }

    [[nodiscard]] int compareTo(const ToolVersion& other) const;
    [[nodiscard]] QString toString() const;

    friend bool operator==(const ToolVersion& a, const ToolVersion& b) { return a.compareTo(b) == 0; }
    friend std::strong_ordering operator<=>(const ToolVersion& a, const ToolVersion& b)
    {
        return a.compareTo(b) <=> 0;
    }

private:
    qint64 m_major;
    qint64 m_minor;
    qint64 m_patch;
    QStringList m_pre;
};

// Consistent with ==: numeric pre-release parts hash by value, so 1.2.3-0x10 and 1.2.3-16
// (which compare equal) hash alike.
[[nodiscard]] size_t qHash(const ToolVersion& version, size_t seed = 0);

// An accepted-version constraint such as ">=3.24.0 <4.0.0". Constraints are conjunctive.
class VersionRange {
public:
    enum class Op { gte, gt, lte, lt, eq };

    struct Constraint {
        Op op;
        ToolVersion version;

        [[nodiscard]] bool allows(const ToolVersion& candidate) const;
        [[nodiscard]] QString toString() const;
        friend bool operator==(const Constraint&, const Constraint&) = default;
    };

    // Empty, "*" and "any" accept everything; otherwise pieces separated by blanks or commas,
    // each an optional operator glued to a version. One bad piece makes the whole range none.
    [[nodiscard]] static std::optional<VersionRange> tryParse(const QString& text);

    [[nodiscard]] const QList<Constraint>& constraints() const { return m_constraints; }
    // The trimmed source text ("*" for an empty source); what messages show.
    [[nodiscard]] const QString& text() const { return m_text; }
    [[nodiscard]] const QString& toString() const { return m_text; }

    // A missing version is never allowed.
    [[nodiscard]] bool allows(const std::optional<ToolVersion>& version) const;

private:
    VersionRange(QList<Constraint> constraints, QString text);

    QList<Constraint> m_constraints;
    QString m_text;
};

// The version a tool printed for "--version": the first version-looking word.
[[nodiscard]] std::optional<ToolVersion> versionInOutput(const QString& output);

} // namespace corvane
