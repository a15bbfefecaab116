#pragma once

#include "embedder/failure.h"
#include "packages/termwell/lib/pty_types.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace termwell {

// A bad argument: which one, why, and the value that was refused.
class InvalidArgumentError : public embedder::Failure {
public:
    InvalidArgumentError(QString name, QString message, QVariant value = {});

    [[nodiscard]] const QString& name() const { return m_name; }
    [[nodiscard]] const QVariant& value() const { return m_value; }
    // "Invalid argument (<name>): <message>: <value>".
    [[nodiscard]] QString text() const override;

private:
    QString m_name;
    QVariant m_value;
};

// An operation that the object's state does not allow, or a broken protocol.
class StateError : public embedder::Failure {
public:
    using Failure::Failure;
    [[nodiscard]] QString text() const override { return QStringLiteral("Bad state: ") + message(); }
};

// The dynamic loader could not open the library or find one of its symbols.
class LibraryLoadError : public embedder::Failure {
public:
    using Failure::Failure;
};

class PtyException : public embedder::Failure {
public:
    explicit PtyException(QString message, std::optional<PtyNativeError> nativeError = std::nullopt);

    [[nodiscard]] const std::optional<PtyNativeError>& nativeError() const { return m_nativeError; }
    // The type's name, ": " and the message, as in "PtyIoException: Killing PTY failed".
    [[nodiscard]] QString text() const override;
    [[nodiscard]] virtual QString typeName() const { return QStringLiteral("PtyException"); }

private:
    std::optional<PtyNativeError> m_nativeError;
};

class PtySpawnException : public PtyException {
public:
    using PtyException::PtyException;
    [[nodiscard]] QString typeName() const override { return QStringLiteral("PtySpawnException"); }
};

class PtyIoException : public PtyException {
public:
    using PtyException::PtyException;
    [[nodiscard]] QString typeName() const override { return QStringLiteral("PtyIoException"); }
};

class PtyClosedException : public PtyException {
public:
    PtyClosedException()
        : PtyException(QStringLiteral("PTY session is closed"))
    {
    }
    [[nodiscard]] QString typeName() const override { return QStringLiteral("PtyClosedException"); }
};

} // namespace termwell
