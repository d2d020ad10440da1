#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The project's errors: each carries a message written for the user, naming what failed and why, ready to show.
class Error : public std::exception {
public:
    explicit Error(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toUtf8())
    {
    }

    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A step of a command that cannot go on.
class CommandError : public Error {
public:
    using Error::Error;
};
