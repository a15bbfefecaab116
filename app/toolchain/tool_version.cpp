/*
 * Reads version numbers, puts them in order and tests them against ranges. ToolVersion::tryParse
 * accepts a text only when the whole of it is a version, while versionInOutput first cuts a
 * version out of a tool's free output and hands that slice to the same parser.
 * VersionRange::tryParse uses that parser too, once for each constraint. Range checks rest on the
 * order that compareTo defines, and qHash has to agree with that order, so both read pre-release
 * parts through numericPart. Text that can't be read gives none instead of an exception.
 */
#include "app/toolchain/tool_version.h"

namespace corvane {

namespace {

// A number too large for a signed 64-bit integer gives none, not a clipped value.
std::optional<qint64> parseDecimal(QStringView digits)
{
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// A character of a pre-release or build part.
bool isIdentifierChar(QChar c)
{
    return isAsciiDigit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'.' || c == u'-';
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// A pre-release part that reads as a signed 64-bit integer: decimal digits with an optional
// leading minus, or 0x and hexadecimal digits.
std::optional<qint64> numericPart(const QString& part)
{
    // The minus can be part of the text because tryParse takes only the first hyphen as the
    // separator: "1.0.0--5" has the single part "-5", which reads as -5.
    QStringView rest(part);
    const bool negative = rest.startsWith(u'-');
    if (negative)
        rest = rest.mid(1);
    if (rest.startsWith(u"0x")) {
        const QStringView hex = rest.mid(2);
        // toLongLong would by itself accept a further sign, so the characters are checked first.
        if (hex.isEmpty() || !std::all_of(hex.begin(), hex.end(), isHexDigit))
            return std::nullopt;
        bool ok = false;
        const qint64 magnitude = hex.toLongLong(&ok, 16);
        // Hexadecimal digits beyond the 64-bit range make the part count as text in comparisons.
        if (!ok)
            return std::nullopt;
        return negative ? -magnitude : magnitude;
    }
    if (rest.isEmpty()
        || !std::all_of(rest.begin(), rest.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    // Parse with the sign so that the most negative value stays in range.
    return parseDecimal(QStringView(part));
}

bool allNumeric(const QStringList& parts)
{
    // all_of is true for an empty list, which would make a plain release look like a numeric
    // revision.
    if (parts.isEmpty())
        return false;
    return std::all_of(
        parts.begin(), parts.end(), [](const QString& p) { return numericPart(p).has_value(); });
}

int sign(qint64 difference) { return difference < 0 ? -1 : (difference > 0 ? 1 : 0); }

// Compares instead of subtracting, since the difference of two 64-bit values can overflow.
int compareNumbers(qint64 a, qint64 b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Two numbers compare by value, so 2 comes before 10 and "01" equals "1". A number comes before a
// text, and two texts compare by case-sensitive character order.
int comparePart(const QString& a, const QString& b)
{
    const std::optional<qint64> left = numericPart(a);
    const std::optional<qint64> right = numericPart(b);
    if (left && right)
        return compareNumbers(*left, *right);
    if (left)
        return -1;
    if (right)
        return 1;
    return sign(QString::compare(a, b, Qt::CaseSensitive));
}

} // namespace

ToolVersion::ToolVersion(qint64 major, qint64 minor, qint64 patch, QStringList pre)
    : m_major(major)
    , m_minor(minor)
    , m_patch(patch)
    , m_pre(std::move(pre))
{
}

std::optional<ToolVersion> ToolVersion::tryParse(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    // v?N(.N)?(.N)?(-pre)?(+build)? read by hand: it runs once per tool and per range at start-up,
    // where compiling a pattern costs more than the reading. Only ASCII digits make a version.
    const QString trimmed = text->trimmed();
    const QStringView rest(trimmed);
    // `at` is the one read position; both lambdas below move it forward, so the steps must run in
    // the order of the grammar.
    qsizetype at = rest.startsWith(u'v') ? 1 : 0;
    const auto digits = [&]() -> QStringView {
        const qsizetype begin = at;
        while (at < rest.size() && isAsciiDigit(rest[at]))
            ++at;
        return rest.sliced(begin, at - begin);
    };
    const auto identifier = [&]() -> QStringView {
        const qsizetype begin = at;
        while (at < rest.size() && isIdentifierChar(rest[at]))
            ++at;
        return rest.sliced(begin, at - begin);
    };
    const QStringView majorDigits = digits();
    if (majorDigits.isEmpty())
        return std::nullopt;
    // Minor and patch stay 0 when they are left out: "3" reads as 3.0.0. A dot with no digit after
    // it, as in "3.", is refused.
    qint64 numbers[2] = { 0, 0 };
    for (qint64& number : numbers) {
        if (at == rest.size() || rest[at] != u'.')
            break;
        ++at;
        const QStringView part = digits();
        if (part.isEmpty())
            return std::nullopt;
        number = parseDecimal(part).value_or(0);
    }
    QStringList pre;
    if (at < rest.size() && rest[at] == u'-') {
        ++at;
        const QStringView part = identifier();
        if (part.isEmpty())
            return std::nullopt;
        pre = part.toString().split(QLatin1Char('.'));
    }
    if (at < rest.size() && rest[at] == u'+') {
        // The build part must be well formed but isn't kept, so "1.2.3+4" and "1.2.3+5" give equal
        // versions.
        ++at;
        if (identifier().isEmpty())
            return std::nullopt;
    }
    if (at != rest.size())
        return std::nullopt;
    const std::optional<qint64> major = parseDecimal(majorDigits);
    if (!major)
        return std::nullopt;
    return ToolVersion(*major, numbers[0], numbers[1], pre);
}

std::optional<ToolVersion> versionInOutput(const QString& output)
{
    // The first N.N in the output with the .N and -pre that may follow it, found by hand: this runs
    // on each tool's answer at start-up, where compiling a pattern costs more than the search.
    const QStringView text(output);
    // A pre-release part found in text ends at a hyphen: "1.2.3-beta-rc" reads as 1.2.3-beta.
    const auto isPreChar = [](QChar c) { return isIdentifierChar(c) && c != u'-'; };
    const auto skip = [&](qsizetype at, auto belongs) {
        while (at < text.size() && belongs(text[at]))
            ++at;
        return at;
    };
    // Whether `text[at]` is `mark` followed by a character that `belongs`.
    const auto markedBy = [&](qsizetype at, QChar mark, auto belongs) {
        // Looking one character past the mark keeps punctuation out of the version: in "2.39." the
        // last dot has no digit behind it, so the slice is "2.39".
        return at + 1 < text.size() && text[at] == mark && belongs(text[at + 1]);
    };
    for (qsizetype start = 0; start < text.size();) {
        if (!isAsciiDigit(text[start])) {
            ++start;
            continue;
        }
        qsizetype end = skip(start, isAsciiDigit);
        if (!markedBy(end, u'.', isAsciiDigit)) {
            // Skips the whole run of digits, as a number without a ".N" is no version. In "build
            // 10 of 3.4" the 10 is passed over and 3.4 gives 3.4.0.
            start = end;
            continue;
        }
        end = skip(end + 1, isAsciiDigit);
        if (markedBy(end, u'.', isAsciiDigit))
            end = skip(end + 1, isAsciiDigit);
        if (markedBy(end, u'-', isPreChar))
            end = skip(end + 1, isPreChar);
        // The first match decides, and the search doesn't go on if the parser refuses it. "git
        // version 2.39.3.windows.1" gives 2.39.3.
        return ToolVersion::tryParse(text.sliced(start, end - start).toString());
    }
    return std::nullopt;
}

int ToolVersion::compareTo(const ToolVersion& other) const
{
    // The three numbers decide first; the pre-release parts count only when all three are equal.
    if (int c = compareNumbers(m_major, other.m_major))
        return c;
    if (int c = compareNumbers(m_minor, other.m_minor))
        return c;
    if (int c = compareNumbers(m_patch, other.m_patch))
        return c;

    const bool leftEmpty = m_pre.isEmpty();
    const bool rightEmpty = other.m_pre.isEmpty();
    if (leftEmpty && rightEmpty)
        return 0;
    // One lettered part makes the whole list lettered, so "beta.1" isn't numeric. The resulting
    // order is 1.2.3-beta.1, then 1.2.3, then 1.2.3-1.
    const bool leftNumeric = allNumeric(m_pre);
    const bool rightNumeric = allNumeric(other.m_pre);
    // A release sits between its lettered pre-releases (below) and its numeric revisions.
    if (leftEmpty)
        return rightNumeric ? -1 : 1;
    if (rightEmpty)
        return leftNumeric ? 1 : -1;
    if (leftNumeric != rightNumeric)
        return leftNumeric ? 1 : -1;

    // Both lists are of the same kind here. The first differing part decides; if the shared parts
    // are equal, the shorter list comes first, so "beta" is below "beta.1".
    const qsizetype common = std::min(m_pre.size(), other.m_pre.size());
    for (qsizetype i = 0; i < common; ++i) {
        if (int c = comparePart(m_pre[i], other.m_pre[i]))
            return c;
    }
    return compareNumbers(m_pre.size(), other.m_pre.size());
}

QString ToolVersion::toString() const
{
    // Writes all three numbers even if the text read had fewer: "v3.4" comes back as "3.4.0".
    QString text = QStringLiteral("%1.%2.%3").arg(m_major).arg(m_minor).arg(m_patch);
    if (!m_pre.isEmpty())
        text += QLatin1Char('-') + m_pre.join(QLatin1Char('.'));
    return text;
}

size_t qHash(const ToolVersion& version, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, version.major());
    seed = combine(seed, version.minor());
    seed = combine(seed, version.patch());
    for (const QString& part : version.pre()) {
        // Numeric parts are hashed by value because compareTo finds "01", "1" and "0x1" equal, and
        // equal versions must have equal hashes.
        if (const std::optional<qint64> number = numericPart(part))
            seed = combine(seed, *number);
        else
            seed = combine(seed, part);
    }
    return seed;
}

bool VersionRange::Constraint::allows(const ToolVersion& candidate) const
{
    const int c = candidate.compareTo(version);
    switch (op) {
    case Op::gte:
        return c >= 0;
    case Op::gt:
        return c > 0;
    case Op::lte:
        return c <= 0;
    case Op::lt:
        return c < 0;
    case Op::eq:
        return c == 0;
    }
    return false;
}

QString VersionRange::Constraint::toString() const
{
    // Indexed by the value of Op, so the order here must follow the enumerators. Equality is
    // written as the bare version, which tryParse reads back as equality.
    static const char* const kWritten[] = { ">=", ">", "<=", "<", "" };
    return QLatin1String(kWritten[static_cast<int>(op)]) + version.toString();
}

VersionRange::VersionRange(QList<Constraint> constraints, QString text)
    : m_constraints(std::move(constraints))
    , m_text(std::move(text))
{
}

std::optional<VersionRange> VersionRange::tryParse(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return VersionRange({}, QStringLiteral("*"));
    if (trimmed == QLatin1String("*") || trimmed == QLatin1String("any"))
        return VersionRange({}, trimmed);

    // The two-character operators must come before their one-character beginnings. If ">" were
    // tried first, ">=1.2" would leave "=1.2", which is no version.
    static const struct {
        const char16_t* written;
        Op op;
    } kOperators[] = { { u">=", Op::gte }, { u"<=", Op::lte }, { u">", Op::gt }, { u"<", Op::lt },
        { u"==", Op::eq }, { u"=", Op::eq } };

    QList<Constraint> constraints;
    QString piece;
    auto takePiece = [&]() -> bool {
        // Separators in a row, as in ">=1.0, <2.0", leave an empty piece between them, which is
        // not an error.
        if (piece.isEmpty())
            return true;
        // A piece without an operator asks for exactly that version.
        Op op = Op::eq;
        QStringView rest(piece);
        for (const auto& candidate : kOperators) {
            if (rest.startsWith(QStringView(candidate.written))) {
                op = candidate.op;
                rest = rest.mid(QStringView(candidate.written).size());
                break;
            }
        }
        const std::optional<ToolVersion> version = ToolVersion::tryParse(rest.toString());
        piece.clear();
        if (!version)
            return false;
        constraints.append(Constraint { op, *version });
        return true;
    };
    for (QChar c : trimmed) {
        // Whitespace ends a piece, so an operator must touch its version: ">= 1.2" gives the piece
        // ">=" with no version, and the whole range is refused.
        if (c.isSpace() || c == QLatin1Char(',')) {
            if (!takePiece())
                return std::nullopt;
        } else {
            piece.append(c);
        }
    }
    // The last piece has no separator after it and is taken here. A text of commas alone yields no
    // constraint and is refused, so it can't pass as a range that allows everything.
    if (!takePiece() || constraints.isEmpty())
        return std::nullopt;
    return VersionRange(std::move(constraints), trimmed);
}

bool VersionRange::allows(const std::optional<ToolVersion>& version) const
{
    // An unknown version is refused even by "*", whose empty constraint list allows every known
    // one.
    if (!version)
        return false;
    // All constraints must hold. ">=3.0.0 <4.0.0" allows 3.5.2 and also 4.0.0-beta, which sorts
    // below 4.0.0, but refuses 3.0.0-beta.
    return std::all_of(m_constraints.begin(), m_constraints.end(),
        [&](const Constraint& constraint) { return constraint.allows(*version); });
}

} // namespace corvane
