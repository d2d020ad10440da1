/*
 * Turns a photo's EXIF values and its file name into the short texts a caption shows.
 * photoFieldsOf() picks the reader that fits the file and passes the EXIF block to photoFields(),
 * which looks up each row of the table `Fields` and has valueText() write what it finds. An empty
 * text means "no such field" throughout, and such fields are left out of the result. Numbers go
 * through photoNumberText(), which callers can also use by itself, so both write them alike.
 */
#include "core/photo_fields.h"

#include "core/exif_block.h"
#include "core/heif_file.h"
#include "core/stored_metadata.h"

#include <QIODevice>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>

namespace {

// A stored text as it is shown: UTF-8 where it is that, else Latin-1, without control characters.
QString shownText(const QByteArray& bytes)
{
    // Stateless, so that a character cut off at the end counts as an error too and sends the text
    // to Latin-1, where any byte is a character.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    // Control characters become blanks first, so that simplified() can trim and merge them:
    // "Canon" followed by two zero bytes ends as "Canon".
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line
            || c.category() == QChar::Separator_Paragraph)
            c = QChar(' ');
    return text.simplified();
}

// A number with at most one decimal, and none when it is whole: 2.8, 8, 50.
QString tenths(double value)
{
    // Whether to write a decimal is decided after rounding: 7.96 becomes 8 and is written "8", not
    // "8.0".
    const double rounded = std::nearbyint(value * 10) / 10;
    return QString::number(rounded, 'f', rounded == std::floor(rounded) ? 0 : 1);
}

// An exposure as cameras show it: 1/250 below a second, else seconds (2, 1.5).
QString exposureText(double seconds)
{
    if (seconds >= 1)
        return tenths(seconds);
    // 0.004 gives 1/250. `seconds` must not be zero; photoNumberText() refuses that before it gets
    // here.
    return QStringLiteral("1/%1").arg(QString::number(std::nearbyint(1 / seconds), 'f', 0));
}

// EXIF's date, 2024:05:01 12:30:00, as 2024-05-01 12:30:00; none when it is no date.
QString dateText(const QString& stored)
{
    // The whole text has to match, so a date with blanks for digits or with anything after the
    // seconds gives none.
    static const QRegularExpression form(QStringLiteral("^(\\d{4}):(\\d{2}):(\\d{2}) (\\d{2}:\\d{2}:\\d{2})$"));
    const QRegularExpressionMatch match = form.match(stored);
    if (!match.hasMatch())
        return {};
    return QStringLiteral("%1-%2-%3 %4")
        .arg(match.captured(1), match.captured(2), match.captured(3), match.captured(4));
}

// `name` is both the field's name in the result and the key photoNumberText() finds the row by, so
// it has to be unique in the table.
struct Field {
    const char* name;
    quint16 tag;
    enum { Text, Date, FNumber, Exposure, Focal, Whole } kind;
};

// IFD0's and the Exif directory's tags a caption names.
constexpr Field Fields[] = {
    { "Make", 0x010F, Field::Text },
    { "Model", 0x0110, Field::Text },
    { "LensModel", 0xA434, Field::Text },
    { "Artist", 0x013B, Field::Text },
    { "Copyright", 0x8298, Field::Text },
    { "ImageDescription", 0x010E, Field::Text },
    { "Software", 0x0131, Field::Text },
    { "DateTimeOriginal", 0x9003, Field::Date },
    { "DateTimeDigitized", 0x9004, Field::Date },
    { "DateTime", 0x0132, Field::Date },
    { "FNumber", 0x829D, Field::FNumber },
    { "ExposureTime", 0x829A, Field::Exposure },
    { "FocalLength", 0x920A, Field::Focal },
    { "FocalLengthIn35mmFilm", 0xA405, Field::Whole },
    { "ISOSpeedRatings", 0x8827, Field::Whole },
};

QString valueText(const Field& field, const exif::Value& value)
{
    if (field.kind == Field::Text)
        return shownText(value.text);
    if (field.kind == Field::Date)
        return dateText(shownText(value.text));
    // EXIF stores such numbers as fractions, and one over zero counts as no value.
    if (!value.number || value.number->second == 0)
        return {};
    // The numerator is made a double before the division, so 28/10 gives 2.8 and not 2.
    return photoNumberText(QLatin1String(field.name), double(value.number->first) / value.number->second);
}

}

QString photoNumberText(const QString& field, double value)
{
    const auto kind = std::find_if(std::cbegin(Fields), std::cend(Fields),
        [&field](const Field& known) { return field == QLatin1String(known.name); });
    // Written as !(value > 0) so that NaN, for which every comparison is false, is refused along
    // with zero and negative numbers.
    if (kind == std::cend(Fields) || !(value > 0) || !std::isfinite(value))
        return {};
    switch (kind->kind) {
    case Field::FNumber:
        return tenths(value);
    case Field::Exposure:
        return exposureText(value);
    case Field::Focal:
        return tenths(value) + QStringLiteral(" mm");
    case Field::Whole:
        // The conversion cuts and does not round: 35.9 gives 35.
        return QString::number(qint64(value));
    // The kinds Text and Date end here, having no number to write.
    default:
        return {};
    }
}

PhotoFields photoFields(QByteArrayView exif, const QString& fileName)
{
    PhotoFields fields;
    const QHash<quint16, exif::Value> values = exif::photoValues(exif);
    for (const Field& field : Fields) {
        const auto value = values.constFind(field.tag);
        if (value == values.cend())
            continue;
        const QString text = valueText(field, *value);
        // A text over the limit is dropped whole, not shortened: 1024 UTF-16 units are kept, 1025
        // are not.
        if (!text.isEmpty() && text.size() <= MostFieldCharacters)
            fields.insert(QLatin1String(field.name), text);
    }
    // The name gets the same cleaning as stored texts, so a line break in it becomes a blank.
    const QString name = shownText(fileName.toUtf8());
    if (!name.isEmpty() && name.size() <= MostFieldCharacters)
        fields.insert(QStringLiteral("FileName"), name);
    return fields;
}

PhotoFields photoFieldsOf(QIODevice& file, const QString& fileName)
{
    // peek() leaves the device's position alone, so the reader chosen next starts where the caller
    // left it.
    const bool heif = !heifFormatOf(file.peek(64)).isEmpty();
    return photoFields(heif ? heifMetadataOf(file).exif : readStoredMetadata(file).exif, fileName);
}
