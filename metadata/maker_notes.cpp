/*
 * Fills the gaps in a photo's caption fields with what Exiv2 finds in its EXIF block, maker notes
 * included. photoFieldsWithMakerNotes reads the block once and gives it to photoFields, then to
 * withMakerNotes, which looks up only the fields still lacking. Each value found is printed by
 * Exiv2, then cleaned as a lens name or reduced to a number. A value already there is not
 * replaced.
 */
#include "metadata/maker_notes.h"

#include "core/exif_block.h"
#include "core/stored_metadata.h"

#include <QRegularExpression>

#include <exiv2/exiv2.hpp>

namespace {

// A value as Exiv2 prints it, decoded from the maker's own numbers: empty where it is none ("n/a").
QString printed(const Exiv2::ExifData& data, Exiv2::ExifData::const_iterator found)
{
    // The end iterator means Exiv2 found no such tag, and must not be dereferenced.
    if (found == data.end())
        return {};
    const QString text = QString::fromStdString(found->print(&data)).simplified();
    // A text over the limit is dropped whole, not cut.
    return text.compare(QLatin1String("n/a"), Qt::CaseInsensitive) == 0 || text.size() > MostFieldCharacters ? QString()
                                                                                                             : text;
}

// A lens's name, none where Exiv2 gives only its number or calls it unknown.
QString lensName(const QString& printed)
{
    // Empty text matches too, as do "(123)" and "Unknown lens"; "50mm f/1.8" does not, for its
    // letters.
    static const QRegularExpression unnamed(
        QStringLiteral("^\\(?[-0-9. ]*\\)?$|^unknown"), QRegularExpression::CaseInsensitiveOption);
    return unnamed.match(printed).hasMatch() ? QString() : printed;
}

// The first number in a printed value, F2.8, 1/250 s, 50.0 mm, 100: as a fraction where it is one.
double numberIn(const QString& text)
{
    // "F2.8" gives 2.8 and "1/250 s" gives 0.004; text without a digit gives 0.
    static const QRegularExpression number(QStringLiteral("(\\d+(?:\\.\\d+)?)(?:/(\\d+))?"));
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch())
        return 0;
    const double value = match.captured(1).toDouble();
    return match.captured(2).isEmpty() ? value : value / match.captured(2).toDouble();
}

}

PhotoFields withMakerNotes(PhotoFields fields, QByteArrayView exif)
{
    using Find = Exiv2::ExifData::const_iterator (*)(const Exiv2::ExifData&);
    // Each caption field is paired with the Exiv2 function that looks for it across the makers'
    // tags.
    const std::pair<const char*, Find> wanted[]
        = { { "LensModel", Exiv2::lensName }, { "ISOSpeedRatings", Exiv2::isoSpeed }, { "FNumber", Exiv2::fNumber },
              { "ExposureTime", Exiv2::exposureTime }, { "FocalLength", Exiv2::focalLength } };
    const bool lacking = std::any_of(std::cbegin(wanted), std::cend(wanted),
        [&fields](const auto& field) { return !fields.contains(QLatin1String(field.first)); });
    // The decoded size is measured before Exiv2 sees the block, as a small block can expand to far
    // more.
    if (!lacking || exif.isEmpty() || exif::expandedSize(exif) > StoredMetadata::Limit)
        return fields;
    Exiv2::ExifData data;
    try {
        Exiv2::ExifParser::decode(data, reinterpret_cast<const Exiv2::byte*>(exif.data()), uint32_t(exif.size()));
        for (const auto& [name, find] : wanted) {
            const QString field = QLatin1String(name);
            if (fields.contains(field))
                continue;
            const QString text = printed(data, find(data));
            // The lens alone stays text. The others pass through numberIn, so Exiv2's "F" or "mm"
            // does not reach the field.
            const QString value
                = field == QLatin1String("LensModel") ? lensName(text) : photoNumberText(field, numberIn(text));
            // An empty value is not stored, so the field still counts as lacking.
            if (!value.isEmpty())
                fields.insert(field, value);
        }
    } catch (const Exiv2::AnyError&) {
    } catch (const std::exception&) {
    }
    // After an exception, the values inserted before it are kept.
    return fields;
}

PhotoFields photoFieldsWithMakerNotes(QIODevice& file, const QString& fileName)
{
    const QByteArray exif = readStoredMetadata(file).exif;
    return withMakerNotes(photoFields(exif, fileName), exif);
}
