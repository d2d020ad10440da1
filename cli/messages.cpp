#include "cli/messages.h"

#include "core/library_messages.h"

#include <QFile>

#include <cstdio>

namespace {

// The picture a worker is on, for the warnings reading and writing it causes, and those it has shown.
thread_local OnPicture::Picture* t_picture = nullptr;

}

OnPicture::OnPicture(const QString& name)
    : m_picture { name, {} }
{
    t_picture = &m_picture;
}

OnPicture::~OnPicture() { t_picture = nullptr; }

namespace {

QString hexadecimal(const char* prefix, char32_t code, int digits)
{
    return QLatin1String(prefix) + QString::number(code, 16).toUpper().rightJustified(digits, '0');
}

// A byte of a name that is no UTF-8 as messages show it.
QString escapedByte(uchar byte) { return hexadecimal("\\x", byte, 2); }

// A character's code as messages show it: \xHH below 128, as a byte shows; above, \uHHHH and \UHHHHHHHH beyond 16
// bits, as C and Python write them, so that a C1 control (\u009B) is told from a byte that is no UTF-8 (\x9B).
QString escaped(char32_t code)
{
    return code < 0x80   ? escapedByte(uchar(code))
        : code <= 0xFFFF ? hexadecimal("\\u", code, 4)
                         : hexadecimal("\\U", code, 8);
}

// A character a terminal acts on (a control colours it, moves its cursor, sets its title, splits the line) or draws
// as nothing while it changes what is seen (a right-to-left override turns a name around, a zero-width space or a
// byte order mark hides in it), and a code no character has yet, which a newer terminal may take for either.
bool isShownByCode(char32_t code)
{
    switch (QChar::category(code)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Surrogate:
    case QChar::Other_NotAssigned:
        return true;
    default:
        return false;
    }
}

QString shownCharacter(char32_t code) { return isShownByCode(code) ? escaped(code) : QString::fromUcs4(&code, 1); }

// The bytes of the UTF-8 character that starts at `at`, none where they are no UTF-8: the shortest run that comes
// back from its decoding as it was, as Qt's decoder refuses overlong forms and surrogates.
QByteArray utf8CharacterAt(const QByteArray& name, qsizetype at)
{
    for (qsizetype length = 1; length <= 4 && at + length <= name.size(); ++length) {
        const QByteArray bytes = name.mid(at, length);
        if (QString::fromUtf8(bytes).toUtf8() == bytes)
            return bytes;
    }
    return {};
}

}

QString shownLine(const QString& line)
{
    QString shown;
    for (qsizetype at = 0; at < line.size(); ++at) {
        const QChar unit = line[at];
        const bool pair = unit.isHighSurrogate() && at + 1 < line.size() && line[at + 1].isLowSurrogate();
        shown += shownCharacter(pair ? QChar::surrogateToUcs4(unit, line[++at]) : unit.unicode());
    }
    return shown;
}

QString escapedName(const QByteArray& name)
{
    QString text;
    for (qsizetype at = 0; at < name.size();) {
        const QByteArray character = utf8CharacterAt(name, at);
        text += character.isEmpty() ? escapedByte(uchar(name[at])) : shownLine(QString::fromUtf8(character));
        at += std::max<qsizetype>(1, character.size());
    }
    return text;
}

QStringList commandLine(int argc, char** argv, QSet<QString>& undecodable)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        const QByteArray bytes(argv[i]);
        const QString argument = QFile::decodeName(bytes);
        if (QFile::encodeName(argument) == bytes) {
            arguments.append(argument);
        } else {
            arguments.append(escapedName(bytes));
            undecodable.insert(arguments.last());
        }
    }
    return arguments;
}

void printMessage(const QString& line)
{
    std::fprintf(programMessages(), "border3d-cli: %s\n", qPrintable(shownLine(line)));
    std::fflush(programMessages());
}

void printWarning(const QString& warning)
{
    if (!t_picture) {
        printMessage(warning);
        return;
    }
    if (t_picture->warned.contains(warning))
        return;
    t_picture->warned.insert(warning);
    // The module's own warnings name the picture already.
    printMessage(warning.contains(t_picture->name) ? warning : QStringLiteral("%1: %2").arg(t_picture->name, warning));
}
