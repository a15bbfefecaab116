#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <string_view>

namespace corvane {

// Splits an incoming byte stream into lines of strict UTF-8 text at "\n", "\r\n" or "\r" (a
// "\r\n" pair split across two reads is still one break). A malformed byte sequence is an error of
// the stream as soon as it arrives, also inside a line that has not ended: no line is delivered
// after it.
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
    // `checked` leading bytes of `line` are known to be well-formed.
    bool deliver(std::string_view line, const LineHandler& onLine, size_t checked = 0);
    void failMalformed();

    QByteArray m_partial;
    // How much of m_partial is known to be well-formed, up to a character boundary.
    qsizetype m_partialChecked = 0;
    bool m_skipLineFeed = false;
    QString m_error;
};

// Whether `bytes` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
[[nodiscard]] bool isValidUtf8(std::string_view bytes);

} // namespace corvane
