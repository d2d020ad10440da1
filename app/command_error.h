#pragma once

#include <QString>

#include <exception>

// A step of a command that cannot go on. The message is written for the user: it names what failed and why.
class CommandError : public std::exception {
public:
    explicit CommandError(QString message)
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
