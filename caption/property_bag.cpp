/*
 * Keeps property values of five kinds under case-insensitive keys and turns the set into text and
 * back. WriteProperty and ReadProperty work on the entries in memory, leaving out and supplying
 * defaults. save writes one line per entry through encodeValue, and load parses such lines through
 * decodeValue, throwing PropertyBagError on malformed input. The static conversion functions are a
 * separate step for callers, which apply them to a value they have read to get the type they need.
 */
#include "caption/property_bag.h"

#include <QBuffer>
#include <QList>
#include <QUrl>

namespace {

// Indexed by the variant's index(), so the order must follow the alternatives of
// PropertyBag::Value. The names are also written into saved sets and compared in decodeValue, so
// renaming one makes older sets unreadable.
const char* const KindNames[] = { "string", "integer", "boolean", "font", "picture" };

// Being noreturn, it lets the functions below end in a call to it without returning a value.
[[noreturn]] void fail(const QString& key, const QString& problem)
{
    throw PropertyBagError(QStringLiteral("Stored property \"%1\": %2").arg(key, problem));
}

QString describe(const PropertyBag::Value& value) { return QString::fromLatin1(KindNames[value.index()]); }

QByteArray encodeValue(const PropertyBag::Value& value)
{
    if (const auto* text = std::get_if<QString>(&value))
        return text->toUtf8();
    if (const auto* number = std::get_if<qint32>(&value))
        return QByteArray::number(*number);
    if (const auto* flag = std::get_if<bool>(&value))
        return *flag ? "True" : "False";
    if (const auto* font = std::get_if<QFont>(&value))
        return font->toString().toUtf8();
    QByteArray png;
    const auto& picture = std::get<QImage>(value);
    // A null picture is saved as empty text, which decodeValue turns back into a null picture.
    if (!picture.isNull()) {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "png");
    }
    return png.toBase64();
}

PropertyBag::Value decodeValue(const QString& key, const QByteArray& kind, const QByteArray& text)
{
    bool ok = true;
    if (kind == "string")
        return QString::fromUtf8(text);
    if (kind == "integer") {
        const qint32 number = text.toInt(&ok);
        if (!ok)
            fail(key, QStringLiteral("\"%1\" is not a 32-bit integer.").arg(QString::fromUtf8(text)));
        return number;
    }
    if (kind == "boolean") {
        // Saved text must match exactly as encodeValue writes it; toBool is the one that ignores
        // case.
        if (text != "True" && text != "False")
            fail(key, QStringLiteral("\"%1\" is neither True nor False.").arg(QString::fromUtf8(text)));
        return text == "True";
    }
    if (kind == "font") {
        QFont font;
        if (!font.fromString(QString::fromUtf8(text)))
            fail(key, QStringLiteral("\"%1\" is not a font.").arg(QString::fromUtf8(text)));
        return font;
    }
    if (kind == "picture") {
        QImage picture;
        const QByteArray png = QByteArray::fromBase64(text);
        if (!png.isEmpty() && !picture.loadFromData(png, "png"))
            fail(key, QStringLiteral("the picture cannot be read."));
        return picture;
    }
    fail(key, QStringLiteral("unknown kind \"%1\".").arg(QString::fromUtf8(kind)));
}

}

// Returns the value in the kind it was stored in, which may differ from the default's kind;
// converting it is left to the caller.
PropertyBag::Value PropertyBag::ReadProperty(const QString& key, const Value& defaultValue) const
{
    return m_entries.value(key.toLower(), defaultValue);
}

void PropertyBag::WriteProperty(const QString& key, const Value& value, const Value& defaultValue)
{
    // Removing matters when the bag already holds the key: otherwise the old value would survive a
    // return to the default. Values of different kinds are never equal, so an integer 0 is stored
    // even against a default of false.
    if (value == defaultValue)
        m_entries.remove(key.toLower());
    else
        m_entries.insert(key.toLower(), value);
}

// Percent-encoding turns spaces and line ends inside keys and values into escapes, so a plain
// space and a newline can serve as separators. A caption "Hello World" becomes the line "caption
// string Hello%20World".
QByteArray PropertyBag::save() const
{
    QByteArray text;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        text += QUrl::toPercentEncoding(it.key()) + ' ' + KindNames[it.value().index()] + ' '
            + QUrl::toPercentEncoding(QString::fromUtf8(encodeValue(it.value()))) + '\n';
    return text;
}

// The bag is local until the end, so an error in any line throws and the caller gets no
// half-filled set.
PropertyBag PropertyBag::load(const QByteArray& text)
{
    PropertyBag bag;
    QMap<QString, int> lineOfKey;
    int lineNumber = 0;
    for (QByteArray line : text.split('\n')) {
        ++lineNumber;
        // Sets written on Windows end their lines in CR LF.
        if (line.endsWith('\r'))
            line.chop(1);
        // Also skips the empty piece that split gives after the last newline. Skipped lines still
        // count, so messages give the true line number.
        if (line.trimmed().isEmpty())
            continue;
        // The line itself is not trimmed: an empty string is saved with nothing after the second
        // space, and that space is what makes split give the third, empty field.
        const QList<QByteArray> fields = line.split(' ');
        const QString key = QUrl::fromPercentEncoding(fields[0]);
        if (fields.size() != 3 || key.isEmpty())
            throw PropertyBagError(key.isEmpty()
                    ? QStringLiteral("Stored property set, line %1: expected a key, a kind and a value.")
                          .arg(lineNumber)
                    : QStringLiteral("Stored property \"%1\", line %2: expected a key, a kind and a value.")
                          .arg(key)
                          .arg(lineNumber));
        // Keys match without regard to case, so a second line of the same key would silently win.
        const auto earlier = lineOfKey.constFind(key.toLower());
        if (earlier != lineOfKey.cend())
            fail(key, QStringLiteral("given on line %1 and again on line %2.").arg(*earlier).arg(lineNumber));
        lineOfKey.insert(key.toLower(), lineNumber);
        // The key goes to decodeValue as written, for its messages, but is stored in lower case,
        // as ReadProperty looks it up.
        bag.m_entries.insert(key.toLower(), decodeValue(key, fields[1], QByteArray::fromPercentEncoding(fields[2])));
    }
    return bag;
}

// Numbers and Booleans have a text form and are accepted; fonts and pictures throw.
QString PropertyBag::toString(const QString& key, const Value& value)
{
    if (const auto* text = std::get_if<QString>(&value))
        return *text;
    if (const auto* number = std::get_if<qint32>(&value))
        return QString::number(*number);
    if (const auto* flag = std::get_if<bool>(&value))
        return *flag ? QStringLiteral("True") : QStringLiteral("False");
    fail(key, QStringLiteral("a %1 is not a text.").arg(describe(value)));
}

qint32 PropertyBag::toInt32(const QString& key, const Value& value)
{
    if (const auto* number = std::get_if<qint32>(&value))
        return *number;
    // True becomes -1, not 1; toBool takes any number but 0 as true, so the value survives the way
    // back.
    if (const auto* flag = std::get_if<bool>(&value))
        return *flag ? -1 : 0;
    if (const auto* text = std::get_if<QString>(&value)) {
        bool ok = false;
        // Blanks around the number are allowed, but it must be a whole decimal number within 32
        // bits: " 12 " gives 12, while "1.5" throws.
        const qint32 number = text->trimmed().toInt(&ok);
        if (ok)
            return number;
        fail(key, QStringLiteral("\"%1\" is not a 32-bit integer.").arg(*text));
    }
    fail(key, QStringLiteral("a %1 is not a number.").arg(describe(value)));
}

// Accepts whatever toInt32 does, then checks the range, so the text "40000" passes the first step
// and throws at the second.
qint16 PropertyBag::toInt16(const QString& key, const Value& value)
{
    const qint32 number = toInt32(key, value);
    if (number < INT16_MIN || number > INT16_MAX)
        fail(key, QStringLiteral("%1 does not fit in 16 bits.").arg(number));
    return qint16(number);
}

bool PropertyBag::toBool(const QString& key, const Value& value)
{
    if (const auto* flag = std::get_if<bool>(&value))
        return *flag;
    if (const auto* number = std::get_if<qint32>(&value))
        return *number != 0;
    if (const auto* text = std::get_if<QString>(&value)) {
        // Case is ignored but blanks are not trimmed, so "true" is accepted and " True" throws.
        // Number texts such as "1" throw as well.
        if (text->compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return true;
        if (text->compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return false;
        fail(key, QStringLiteral("\"%1\" is neither True nor False.").arg(*text));
    }
    fail(key, QStringLiteral("a %1 is not a Boolean.").arg(describe(value)));
}

// Takes only a stored font; a text is not parsed as one here, since load has already decoded
// entries marked as fonts.
QFont PropertyBag::toFont(const QString& key, const Value& value)
{
    if (const auto* font = std::get_if<QFont>(&value))
        return *font;
    fail(key, QStringLiteral("a %1 is not a font.").arg(describe(value)));
}

QImage PropertyBag::toPicture(const QString& key, const Value& value)
{
    if (const auto* picture = std::get_if<QImage>(&value))
        return *picture;
    fail(key, QStringLiteral("a %1 is not a picture.").arg(describe(value)));
}
