#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace embedder {

// Base of the application's exceptions: each carries the sentence the user reads. `text()` is
// what a controller keeps, shows or logs; typed failures show their sentence as it is.
class Failure : public std::exception {
public:
    explicit Failure(QString message);

    [[nodiscard]] const QString& message() const { return m_message; }
    [[nodiscard]] virtual QString text() const { return m_message; }
    [[nodiscard]] const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A failure raised with a sentence and no type of its own; it reads "Exception: <sentence>".
class PlainException : public Failure {
public:
    using Failure::Failure;
    [[nodiscard]] QString text() const override { return QStringLiteral("Exception: ") + message(); }
};

// The text a controller keeps for any caught failure.
[[nodiscard]] QString failureText(std::exception_ptr error);

} // namespace embedder
