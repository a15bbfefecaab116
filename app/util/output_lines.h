#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace corvane {

// Terminal colour and cursor sequences such as "\x1B[1;32m".
[[nodiscard]] const QRegularExpression& ansiEscapePattern();

// A tool's raw output as clean display lines: escapes removed, a line redrawn with carriage
// returns read as its final state, trailing blanks trimmed, blank runs folded into one, no
// leading or trailing blank lines.
[[nodiscard]] QStringList commandOutputLines(const QString& output);

// The part of a failed tool's output worth showing: from two lines before the first
// "error:"/"fatal:" line to the end, else the last 20 lines.
[[nodiscard]] QString failureExcerpt(const QStringList& lines);

// Lines as a line splitter reads them: "\r\n", "\n" and a lone "\r" each end a line; a text
// that ends with a line break has no empty line after it.
[[nodiscard]] QStringList splitLines(const QString& text);

// Whitespace removed from the end only.
[[nodiscard]] QString trimRight(const QString& text);

} // namespace corvane
