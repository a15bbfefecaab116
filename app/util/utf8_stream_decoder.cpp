#include "app/util/utf8_stream_decoder.h"

namespace corvane {

namespace {

// The length a lead byte announces, or 0 for a byte that cannot start a sequence.
int sequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xc2 && lead <= 0xdf)
        return 2;
    if (lead >= 0xe0 && lead <= 0xef)
        return 3;
    if (lead >= 0xf0 && lead <= 0xf4)
        return 4;
    return 0;
}

// Where the complete characters of `bytes` end: before a trailing lead byte whose sequence has
// not fully arrived yet.
qsizetype completePrefix(const QByteArray& bytes)
{
    const qsizetype size = bytes.size();
    for (qsizetype back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xc0) == 0x80)
            continue; // a continuation byte: look further back for its lead
        const int length = sequenceLength(byte);
        return length > back ? size - back : size;
    }
    return size;
}

} // namespace

QString Utf8StreamDecoder::decode(QByteArrayView bytes)
{
    m_pending.append(bytes);
    const qsizetype complete = completePrefix(m_pending);
    const QString text = QString::fromUtf8(m_pending.constData(), complete);
    m_pending.remove(0, complete);
    return text;
}

QString Utf8StreamDecoder::flush()
{
    if (m_pending.isEmpty())
        return {};
    m_pending.clear();
    return QString(QChar::ReplacementCharacter);
}

} // namespace corvane
