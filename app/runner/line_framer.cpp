#include "app/runner/line_framer.h"

#include <cstdint>
#include <cstring>

namespace corvane {

bool isValidUtf8(std::string_view bytes)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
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
            return false;
        }
        if (i + length > n)
            return false;
        if (s[i + 1] < low || s[i + 1] > high)
            return false;
        for (size_t k = 2; k < length; ++k) {
            if (s[i + k] < 0x80 || s[i + k] > 0xBF)
                return false;
        }
        i += length;
    }
    return true;
}

bool LineFramer::deliver(std::string_view line, const LineHandler& onLine)
{
    if (!isValidUtf8(line)) {
        m_error = QStringLiteral("The runner sent text that is not valid UTF-8.");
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
            whole.append(data + i, end - i);
            if (!deliver(std::string_view(whole.constData(), static_cast<size_t>(whole.size())), onLine))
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
    return deliver(std::string_view(last.constData(), static_cast<size_t>(last.size())), onLine);
}

} // namespace corvane
