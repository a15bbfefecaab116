#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <string_view>

namespace corvane {

// Splits an incoming byte stream into lines of strict UTF-8 text at "\n", "\r\n" or "\r" (a
// "\r\n" pair split across two reads is still one break). A malformed byte sequence is an error of
// the stream: no line is delivered after it.
class LineFramer {
public:
    // Called for each complete line, without its terminator. Returning false stops the framer at
    // once without touching it again: the callback may have destroyed it.
    using LineHandler = std::function<bool(std::string_view line)>;

    // A line longer than this is a broken stream, not something to buffer without end.
    static constexpr qsizetype maxLineBytes = 64 * 1024 * 1024;

    // Returns false when the stream is broken (see error()) or the handler stopped it.
    bool feed(const char* data, qsizetype size, const LineHandler& onLine);
    bool feed(const QByteArray& bytes, const LineHandler& onLine)
    {
        return feed(bytes.constData(), bytes.size(), onLine);
    }
    // The end of the stream: a last line without a terminator still counts.
    bool finish(const LineHandler& onLine);

    [[nodiscard]] bool failed() const { return !m_error.isEmpty(); }
    [[nodiscard]] const QString& error() const { return m_error; }

private:
    bool deliver(std::string_view line, const LineHandler& onLine);

    QByteArray m_partial;
    bool m_skipLineFeed = false;
    QString m_error;
};

// Whether `bytes` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
[[nodiscard]] bool isValidUtf8(std::string_view bytes);

} // namespace corvane
