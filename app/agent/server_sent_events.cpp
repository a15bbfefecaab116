/*
 * Turns raw byte chunks into server-sent events. feed() cuts the chunks into lines and holds an
 * unfinished one in m_pending; line() gathers data values in m_data, and a blank line makes
 * dispatch() parse them and call onEvent. Handlers run synchronously inside feed().
 */
#include "app/agent/server_sent_events.h"

namespace corvane {

// m_retry survives on purpose, so the wait the server asked for is still known after reconnecting.
void ServerSentEventParser::reset()
{
    m_pending.clear();
    m_data.clear();
    m_hasData = false;
    m_skipCarriageLineFeed = false;
    m_discarding = false;
}

void ServerSentEventParser::feed(const QByteArray& bytes)
{
    qsizetype start = 0;
    const qsizetype size = bytes.size();
    // For "data: a\r" followed by "\ndata: b", the LF is skipped here; read as a line of its own
    // it would be blank and end the event early. An empty chunk leaves the flag set.
    if (m_skipCarriageLineFeed && size > 0) {
        m_skipCarriageLineFeed = false;
        if (bytes[0] == '\n')
            start = 1;
    }
    qsizetype lineStart = start;
    for (qsizetype i = start; i < size; ++i) {
        const char c = bytes[i];
        if (c != '\n' && c != '\r')
            continue;
        if (m_pending.isEmpty()) {
            line(QByteArrayView(bytes).sliced(lineStart, i - lineStart));
        } else {
            m_pending.append(bytes.constData() + lineStart, i - lineStart);
            // Moving the bytes out empties m_pending for the next line and keeps the view passed
            // to line() valid even if overflow() clears m_pending.
            const QByteArray whole = std::exchange(m_pending, {});
            line(whole);
        }
        if (c == '\r') {
            if (i + 1 < size) {
                if (bytes[i + 1] == '\n')
                    ++i;
            } else {
                m_skipCarriageLineFeed = true;
            }
        }
        lineStart = i + 1;
    }
    if (lineStart < size) {
        if (m_discarding)
            return;
        m_pending.append(bytes.constData() + lineStart, size - lineStart);
        // The unfinished line counts together with the data already gathered: with a limit of 10,
        // 6 bytes of data and 5 pending overflow.
        if (m_pending.size() + m_data.size() > m_maxEventBytes)
            overflow();
    }
}

void ServerSentEventParser::overflow()
{
    m_pending.clear();
    m_data.clear();
    m_hasData = false;
    m_discarding = true;
    if (onOverflow)
        onOverflow(
            QStringLiteral("An agent event was larger than %1 bytes and was dropped.").arg(m_maxEventBytes));
}

void ServerSentEventParser::line(QByteArrayView text)
{
    if (text.isEmpty()) {
        if (!m_discarding)
            dispatch();
        m_discarding = false;
        m_data.clear();
        m_hasData = false;
        return;
    }
    if (m_discarding || text.startsWith(':'))
        return;
    if (text.startsWith("data:")) {
        QByteArrayView value = text.sliced(5);
        while (!value.isEmpty() && (value.front() == ' ' || value.front() == '\t'))
            value = value.sliced(1);
        // The flag, not m_data.isEmpty(), decides: an empty "data:" line followed by "data:x" must
        // give "\nx".
        if (m_hasData)
            m_data.append('\n');
        m_data.append(value.data(), value.size());
        m_hasData = true;
        if (m_data.size() > m_maxEventBytes)
            overflow();
        return;
    }
    if (text.startsWith("retry:")) {
        bool ok = false;
        const qint64 value = text.sliced(6).trimmed().toLongLong(&ok);
        // A negative or non-numeric value leaves the earlier retry time in place.
        if (ok && value >= 0)
            m_retry = std::chrono::milliseconds(value);
    }
}

void ServerSentEventParser::dispatch()
{
    if (!m_hasData)
        return;
    // Malformed UTF-8 becomes replacement characters rather than costing the whole event.
    const QByteArray clean = QString::fromUtf8(m_data).toUtf8();
    const std::optional<Json> value = parseJson(clean);
    if (value && value->is_object() && onEvent)
        onEvent(*value);
}

} // namespace corvane
