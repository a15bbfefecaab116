#include "app/runner/line_framer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace corvane {

namespace {

enum class Utf8Scan { valid, malformed, cutShort };

// Checks `bytes` from the start. `*end` receives where the check stopped: the end of the bytes,
// the first malformed sequence, or the start of a last sequence that is well-formed so far but
// not complete.
Utf8Scan scanUtf8(std::string_view bytes, size_t* end)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    const auto stop = [&](Utf8Scan result) {
        *end = i;
        return result;
    };
    while (i < n) {
        // Runs of ASCII are the common case; check eight bytes at a time.
        while (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, s + i, 8);
            if (word & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t length;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0)
                low = 0xA0; // overlong
            else if (c == 0xED)
                high = 0x9F; // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                low = 0x90; // overlong
            else if (c == 0xF4)
                high = 0x8F; // past U+10FFFF
        } else {
            return stop(Utf8Scan::malformed);
        }
        const size_t available = std::min(length, n - i);
        if (available > 1 && (s[i + 1] < low || s[i + 1] > high))
            return stop(Utf8Scan::malformed);
        for (size_t k = 2; k < available; ++k) {
            if (s[i + k] < 0x80 || s[i + k] > 0xBF)
                return stop(Utf8Scan::malformed);
        }
        if (available < length)
            return stop(Utf8Scan::cutShort);
        i += length;
    }
    return stop(Utf8Scan::valid);
}

} // namespace

bool isValidUtf8(std::string_view bytes)
{
    size_t end = 0;
    return scanUtf8(bytes, &end) == Utf8Scan::valid;
}

void LineFramer::failMalformed()
{
    m_error = QStringLiteral("The runner sent text that is not valid UTF-8.");
}

bool LineFramer::deliver(std::string_view line, const LineHandler& onLine, size_t checked)
{
    if (!isValidUtf8(line.substr(checked))) {
        failMalformed();
        return false;
    }
    // Nothing of this object may be touched once the handler has run and said stop.
    return onLine(line);
}

bool LineFramer::feed(const char* data, qsizetype size, const LineHandler& onLine)
{
    if (failed())
        return false;
    qsizetype i = 0;
    if (m_skipLineFeed && size > 0) {
        m_skipLineFeed = false;
        if (data[0] == '\n')
            i = 1;
    }
    while (i < size) {
        qsizetype end = i;
        while (end < size && data[end] != '\n' && data[end] != '\r')
            ++end;
        if (end == size) {
            m_partial.append(data + i, size - i);
            if (m_partial.size() > maxLineBytes) {
                m_error = QStringLiteral("The runner sent a line longer than %1 bytes.").arg(maxLineBytes);
                m_partial.clear();
                return false;
            }
            // A malformed byte breaks the stream now, not when a line break finally comes (it
            // may never come). A character cut by the end of this read is checked with the rest.
            size_t end = 0;
            const std::string_view unchecked(m_partial.constData() + m_partialChecked,
                static_cast<size_t>(m_partial.size() - m_partialChecked));
            if (scanUtf8(unchecked, &end) == Utf8Scan::malformed) {
                failMalformed();
                m_partial.clear();
                return false;
            }
            m_partialChecked += static_cast<qsizetype>(end);
            return true;
        }
        qsizetype next = end + 1;
        if (data[end] == '\r') {
            if (next < size) {
                if (data[next] == '\n')
                    ++next;
            } else {
                // "\r" ends this read; a "\n" opening the next read belongs to the same break.
                m_skipLineFeed = true;
            }
        }
        if (!m_partial.isEmpty()) {
            QByteArray whole = std::move(m_partial);
            m_partial = QByteArray();
            const auto checked = static_cast<size_t>(std::exchange(m_partialChecked, 0));
            whole.append(data + i, end - i);
            if (!deliver(
                    std::string_view(whole.constData(), static_cast<size_t>(whole.size())), onLine, checked))
                return false;
        } else if (!deliver(std::string_view(data + i, static_cast<size_t>(end - i)), onLine)) {
            return false;
        }
        i = next;
    }
    return true;
}

bool LineFramer::finish(const LineHandler& onLine)
{
    if (failed())
        return false;
    m_skipLineFeed = false;
    if (m_partial.isEmpty())
        return true;
    QByteArray last = std::move(m_partial);
    m_partial = QByteArray();
    const auto checked = static_cast<size_t>(std::exchange(m_partialChecked, 0));
    return deliver(std::string_view(last.constData(), static_cast<size_t>(last.size())), onLine, checked);
}

} // namespace corvane
