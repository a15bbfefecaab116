/*
 * Cleans up and cuts down the text that command-line tools print. Raw output becomes a list of
 * display lines, and the excerpt function picks from such a list the part around the first error.
 * The patterns are built on first use and then shared by later calls.
 */
#include "app/util/output_lines.h"

namespace corvane {

namespace {

// Matches "error:" and "FATAL:" as whole words; "errors:" and "terror:" do not match.
const QRegularExpression& errorLine()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(\b(?:error|fatal)\b:)"), QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

} // namespace

const QRegularExpression& ansiEscapePattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(\x1B\[[0-9;]*[A-Za-z])"));
    return pattern;
}

QStringList splitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            lines.append(text.mid(start, i - start));
            // Steps over the second half of a "\r\n" pair, which would otherwise add an empty
            // line.
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    // After a final line break `start` equals the size, so "a\n" gives one line and an empty text
    // gives none.
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

QString trimRight(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].isSpace())
        --end;
    return text.left(end);
}

QStringList commandOutputLines(const QString& output)
{
    QString text = output;
    // Escapes go first, so that a line of nothing but colour codes counts as blank below.
    text.remove(ansiEscapePattern());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList kept;
    const QStringList pieces = text.split(QLatin1Char('\n'));
    for (const QString& piece : pieces) {
        QString line;
        const QStringList redraws = piece.split(QLatin1Char('\r'));
        // Searches from the last redraw back to one that shows something: "10%\r50%\rdone\r" reads
        // as "done".
        for (auto it = redraws.crbegin(); it != redraws.crend(); ++it) {
            if (!it->trimmed().isEmpty()) {
                line = *it;
                break;
            }
        }
        line = trimRight(line);
        // Drops a blank line at the start or after another blank, so at most one is left at the
        // end for the loop below.
        if (line.isEmpty() && (kept.isEmpty() || kept.back().isEmpty()))
            continue;
        kept.append(line);
    }
    while (!kept.isEmpty() && kept.back().isEmpty())
        kept.removeLast();
    return kept;
}

QString failureExcerpt(const QStringList& lines)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // A match at index 5 starts the excerpt at index 3; one at index 1 is held at 0.
        if (errorLine().match(lines[i]).hasMatch())
            return lines.mid(std::max<qsizetype>(0, i - 2)).join(QLatin1Char('\n'));
    }
    // Of 50 lines this keeps those from index 30 on; 20 or fewer are kept whole.
    return lines.mid(std::max<qsizetype>(0, lines.size() - 20)).join(QLatin1Char('\n'));
}

} // namespace corvane
