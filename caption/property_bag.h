#pragma once

#include "core/errors.h"

#include <QFont>
#include <QImage>
#include <QMap>
#include <QString>

#include <variant>

// A stored property set that cannot be read or converted. The message names the key.
class PropertyBagError : public Error {
public:
    using Error::Error;
};

// Named entries holding a string, an integer, a Boolean, a font or a picture (a null QImage is no picture). Keys
// match without regard to case. A write equal to its default leaves the key out, so the set holds only what
// differs from the defaults.
class PropertyBag {
public:
    using Value = std::variant<QString, qint32, bool, QFont, QImage>;

    Value ReadProperty(const QString& key, const Value& defaultValue) const;
    void WriteProperty(const QString& key, const Value& value, const Value& defaultValue);

    bool contains(const QString& key) const { return m_entries.contains(key.toLower()); }
    int size() const { return int(m_entries.size()); }

    // One entry per line: key, kind and value, percent-encoded. Fonts as QFont::toString, pictures as base64 PNG.
    QByteArray save() const;
    static PropertyBag load(const QByteArray& text);

    // Conversions of a read value to the kind of its target; each throws PropertyBagError naming the key.
    static QString toString(const QString& key, const Value& value);
    static qint32 toInt32(const QString& key, const Value& value);
    static qint16 toInt16(const QString& key, const Value& value);
    static bool toBool(const QString& key, const Value& value);
    static QFont toFont(const QString& key, const Value& value);
    static QImage toPicture(const QString& key, const Value& value);

private:
    QMap<QString, Value> m_entries;
};
