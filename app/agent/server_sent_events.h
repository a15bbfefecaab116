#pragma once

#include "app/util/json.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace corvane {

// Cuts a server-sent event stream into events and hands on each event whose data is a JSON
// object. The stream is split on bytes before anything is decoded, so a character cut between
// two network chunks arrives whole. Lines may end in LF, CR LF or CR; comment lines and the
// event, id and retry fields carry no data (the last retry time is kept for whoever
// reconnects). Data that is not a JSON object yields nothing.
class ServerSentEventParser {
public:
    // An event whose pending bytes grow past this is dropped whole and reported, so a peer that
    // never ends a line or an event cannot make us hold unbounded memory.
    static constexpr qsizetype kDefaultMaxEventBytes = 8 * 1024 * 1024;

    using EventHandler = std::function<void(const Json& object)>;
    using OverflowHandler = std::function<void(const QString& message)>;

    explicit ServerSentEventParser(qsizetype maxEventBytes = kDefaultMaxEventBytes)
        : m_maxEventBytes(maxEventBytes)
    {
    }

    EventHandler onEvent;
    OverflowHandler onOverflow;

    void feed(const QByteArray& bytes);
    // Forgets everything pending (a new connection).
    void reset();

    [[nodiscard]] std::optional<std::chrono::milliseconds> retry() const { return m_retry; }

private:
    void line(QByteArrayView text);
    void dispatch();
    void overflow();

    qsizetype m_maxEventBytes;
    QByteArray m_pending; // bytes after the last line end
    QByteArray m_data; // data lines of the event so far, joined by LF
    bool m_hasData = false;
    bool m_skipCarriageLineFeed = false; // the last chunk ended in CR: an LF next belongs to it
    bool m_discarding = false; // dropping an oversized event until its blank line
    std::optional<std::chrono::milliseconds> m_retry;
};

} // namespace corvane
