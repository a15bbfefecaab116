#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace corvane {

// Decodes UTF-8 that arrives in pieces: a character split between two pieces comes out whole,
// and malformed bytes become replacement characters.
class Utf8StreamDecoder {
public:
    // The text of every complete character so far; the start of an unfinished one is kept.
    [[nodiscard]] QString decode(QByteArrayView bytes);
    // The end of the stream: an unfinished character becomes one replacement character.
    [[nodiscard]] QString flush();

private:
    QByteArray m_pending;
};

} // namespace corvane
