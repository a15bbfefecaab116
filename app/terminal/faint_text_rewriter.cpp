#include "app/terminal/faint_text_rewriter.h"

#include <QList>

namespace corvane {

namespace {

constexpr char kEscape = '\x1b';
// A control sequence longer than this is no rendition a program means; it passes as it is.
constexpr qsizetype kMaxSequenceBytes = 512;

bool isFinalByte(char byte) { return byte >= 0x40 && byte <= 0x7e; }

// Bytes that start a string (operating-system command, device control and the like), which
// runs to BEL or ESC \ and may hold anything.
bool startsString(char byte)
{
    return byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X';
}

} // namespace

QByteArray FaintTextRewriter::rewrite(QByteArrayView input)
{
    QByteArray out;
    out.reserve(input.size() + m_pending.size());
    for (const char byte : input) {
        switch (m_state) {
        case State::ground:
            if (byte == kEscape) {
                m_pending = QByteArray(1, kEscape);
                m_state = State::escape;
            } else {
                out += byte;
            }
            break;
        case State::escape:
            if (byte == '[') {
                m_pending += byte;
                m_state = State::controlSequence;
            } else if (byte == kEscape) {
                out += m_pending;
            } else {
                out += m_pending;
                out += byte;
                m_pending.clear();
                m_state = startsString(byte) ? State::string : State::ground;
            }
            break;
        case State::controlSequence:
            if (byte == kEscape) {
                // An escape cancels the unfinished sequence and starts a new one.
                out += m_pending;
                m_pending = QByteArray(1, kEscape);
                m_state = State::escape;
                break;
            }
            m_pending += byte;
            if (isFinalByte(byte)) {
                out += byte == 'm' ? rewriteRendition(m_pending) : m_pending;
                m_pending.clear();
                m_state = State::ground;
            } else if (byte == 0x18 || byte == 0x1a || m_pending.size() > kMaxSequenceBytes) {
                out += m_pending;
                m_pending.clear();
                m_state = State::ground;
            }
            break;
        case State::string:
            out += byte;
            if (byte == '\a')
                m_state = State::ground;
            else if (byte == kEscape)
                m_state = State::stringEscape;
            break;
        case State::stringEscape:
            out += byte;
            m_state = byte == kEscape ? State::stringEscape : State::ground;
            break;
        }
    }
    return out;
}

QByteArray FaintTextRewriter::rewriteRendition(const QByteArray& sequence)
{
    // ESC [ parameters m
    const QByteArray parameters = sequence.mid(2, sequence.size() - 3);
    for (const char byte : parameters) {
        const bool plain = (byte >= '0' && byte <= '9') || byte == ';' || byte == ':';
        if (!plain)
            return sequence; // private or intermediate bytes: not the rendition we rewrite
    }
    const QList<QByteArray> groups = parameters.split(';');
    QList<QByteArray> kept;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const QByteArray& group = groups[i];
        if (group.contains(':')) {
            kept.append(group);
            continue;
        }
        const int number = group.isEmpty() ? 0 : group.toInt();
        if (number == 38 || number == 48 || number == 58) {
            // Colour arguments follow as plain parameters: 5;index or 2;red;green;blue.
            kept.append(group);
            qsizetype arguments = 0;
            if (i + 1 < groups.size())
                arguments = groups[i + 1] == "5" ? 2 : groups[i + 1] == "2" ? 4 : 0;
            for (qsizetype j = 1; j <= arguments && i + 1 < groups.size(); ++j)
                kept.append(groups[++i]);
        } else if (number == 2) {
            kept.append(QByteArray::number(10 + kFaintFont));
        } else if (number == 22) {
            kept.append("22");
            kept.append("10");
        } else if (number >= 10 && number <= 19) {
            continue;
        } else {
            kept.append(group);
        }
    }
    if (kept.isEmpty())
        return {}; // nothing left; an empty rendition would reset everything instead
    return QByteArray("\x1b[") + kept.join(';') + 'm';
}

} // namespace corvane
