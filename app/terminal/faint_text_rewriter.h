#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace corvane {

// The emulator library we use parses select-graphic-rendition but drops faint text (SGR 2),
// which command-line tools use for hints and headers. This rewriter sits in front of it and
// carries faint through the alternate-font slot, which nothing here renders: SGR 2 becomes
// alternate font 1, SGR 22 (normal intensity) also selects the primary font again, and a
// program's own font selections (SGR 10-19) are dropped. Everything else passes unchanged,
// byte for byte, also when a sequence is split across writes.
class FaintTextRewriter {
public:
    // The font number the emulator's cells carry for faint text.
    static constexpr int kFaintFont = 1;

    // The bytes to hand to the emulator; the start of an unfinished control sequence is held
    // back until the rest arrives.
    [[nodiscard]] QByteArray rewrite(QByteArrayView input);

private:
    enum class State { ground, escape, controlSequence, string, stringEscape };

    static QByteArray rewriteRendition(const QByteArray& sequence);

    State m_state = State::ground;
    QByteArray m_pending;
};

} // namespace corvane
