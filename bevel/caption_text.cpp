/*
 * Turns a caption template and a photo's fields into the caption's text, and works out the font's
 * size and the memory that drawing takes. A template is first read into an ordered list of
 * literals and fields, or into a fault. The fault check returns only that fault, while the text
 * builder reads the template again and gives an empty text on a fault, so neither has to be called
 * before the other. The builder gathers the pieces into lines of parts, and only at the end
 * decides which parts stay. Nothing is kept between calls but constant tables and patterns.
 */
#include "bevel/caption_text.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace bevel {

namespace {

    // The only fields that may carry a format; captionText also sends just these through
    // formattedDate.
    const QStringList DateFields { QStringLiteral("DateTimeOriginal"), QStringLiteral("DateTimeDigitized"),
        QStringLiteral("DateTime") };

    // Literal text, or a field with its format.
    struct Piece {
        QString literal;
        QString field;
        QString format;
        bool isField = false;
    };

    // A template's pieces, or its fault.
    struct Read {
        // After a fault these may hold what was read before it, so a caller has to look at `fault`
        // first.
        QList<Piece> pieces;
        QString fault;
    };

    // Quotes a piece of the template for a fault's message, cut to its first 40 characters and
    // three dots where it is longer.
    QString shown(const QString& text)
    {
        return QStringLiteral("\"%1\"").arg(text.size() > 40 ? text.left(40) + QStringLiteral("...") : text);
    }

    QString formatFault(const QString& format)
    {
        // Each % must be followed by one of the listed characters, so `%Q` and a % at the end both
        // fail. An empty format matches, which lets fields without one through. A conversion added
        // here needs its case in formattedDate too.
        static const QRegularExpression form(QStringLiteral("^(?:[^%]|%[YymdeHIMSpbBaAj%])*$"));
        if (form.match(format).hasMatch())
            return {};
        return QStringLiteral("%1 is no date format: it takes %Y, %y, %m, %d, %e, %H, %I, %M, %S, %p, %b, %B, %a, "
                              "%A, %j and %%.")
            .arg(shown(format));
    }

    Read readTemplate(const QString& text)
    {
        Read read;
        QString literal;
        for (qsizetype at = 0; at < text.size(); ++at) {
            const QChar c = text[at];
            // Doubled braces are looked for before single ones: `{{Make}}` becomes the literal
            // `{Make}` and names no field.
            if ((c == '{' || c == '}') && at + 1 < text.size() && text[at + 1] == c) {
                literal += c;
                ++at;
                continue;
            }
            // A field's own closing brace never gets here, as the loop jumps past it once the
            // field is read.
            if (c == '}') {
                read.fault = QStringLiteral("a } closes no field: write }} for a brace.");
                return read;
            }
            if (c != '{') {
                literal += c;
                continue;
            }
            // The first } ends the field, doubled or not, so a format can hold no brace. In
            // `{Make}}}` the field ends at the first } and the other two give a literal one.
            const qsizetype end = text.indexOf('}', at);
            if (end < 0) {
                read.fault = QStringLiteral("%1 has no closing }.").arg(shown(text.mid(at)));
                return read;
            }
            const QString inside = text.mid(at + 1, end - at - 1);
            // Only the first colon splits, so `{DateTime:%H:%M}` has the format `%H:%M`.
            const qsizetype colon = inside.indexOf(':');
            Piece field { {}, colon < 0 ? inside : inside.left(colon), colon < 0 ? QString() : inside.mid(colon + 1),
                true };
            if (!captionFields().contains(field.field)) {
                // Both texts go into one arg() call: a `%2` inside the quoted template is then
                // left as it stands instead of being replaced.
                read.fault = QStringLiteral("%1 is no field: the fields are %2.")
                                 .arg(shown(text.mid(at, end - at + 1)), captionFields().join(QStringLiteral(", ")));
                return read;
            }
            // Tests for the colon, not for a format after it: `{Make:}` is refused, while
            // `{DateTime:}` passes and reads as a date without a format.
            if (colon >= 0 && !DateFields.contains(field.field)) {
                read.fault = QStringLiteral("%1 takes no format: only the dates do (%2).")
                                 .arg(shown(text.mid(at, end - at + 1)), DateFields.join(QStringLiteral(", ")));
                return read;
            }
            if (read.fault = formatFault(field.format); !read.fault.isEmpty())
                return read;
            // The literal goes in ahead of the field that ended it, and an empty one is left out.
            // So two literals never follow each other, which captionText's look at the piece after
            // {Make} relies on.
            if (!literal.isEmpty())
                read.pieces.append({ literal, {}, {}, false });
            literal.clear();
            read.pieces.append(field);
            at = end;
        }
        if (!literal.isEmpty())
            read.pieces.append({ literal, {}, {}, false });
        // all_of is true for an empty list, so an empty template is a fault like a blank one. One
        // field is enough to pass, even if a photo then gives it no value.
        const bool blank = std::all_of(read.pieces.cbegin(), read.pieces.cend(),
            [](const Piece& piece) { return !piece.isField && piece.literal.trimmed().isEmpty(); });
        if (blank)
            read.fault = QStringLiteral("the text is empty.");
        return read;
    }

    // A date as `format` writes it, strftime's conversions in the C locale.
    QString formattedDate(const QString& stored, const QString& format)
    {
        // Without a format the stored text is returned unparsed. With one, a text that doesn't
        // parse gives an empty string, which captionText counts as a field not found.
        if (format.isEmpty())
            return stored;
        const QDateTime date = QDateTime::fromString(stored, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!date.isValid())
            return {};
        const QLocale c = QLocale::c();
        QString text;
        for (qsizetype at = 0; at < format.size(); ++at) {
            if (format[at] != '%' || at + 1 == format.size()) {
                text += format[at];
                continue;
            }
            const QChar conversion = format[++at];
            const QDate day = date.date();
            const QTime time = date.time();
            const auto two = [](int number) { return QStringLiteral("%1").arg(number, 2, 10, QChar('0')); };
            switch (conversion.unicode()) {
            case 'Y':
                text += QString::number(day.year());
                break;
            case 'y':
                text += two(day.year() % 100);
                break;
            case 'm':
                text += two(day.month());
                break;
            case 'd':
                text += two(day.day());
                break;
            // Padded with a blank, not a zero; where that doubles a blank in a caption, as in `May
            // 5`, simplified() in captionText makes it one again.
            case 'e':
                text += QStringLiteral("%1").arg(day.day(), 2);
                break;
            case 'H':
                text += two(time.hour());
                break;
            case 'I':
                // Maps 0 to 12, 12 to 12 and 13 to 1: (13 + 11) % 12 + 1 = 1.
                text += two((time.hour() + 11) % 12 + 1);
                break;
            case 'M':
                text += two(time.minute());
                break;
            case 'S':
                text += two(time.second());
                break;
            case 'p':
                text += time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
                break;
            case 'b':
                text += c.monthName(day.month(), QLocale::ShortFormat);
                break;
            case 'B':
                text += c.monthName(day.month(), QLocale::LongFormat);
                break;
            case 'a':
                text += c.dayName(day.dayOfWeek(), QLocale::ShortFormat);
                break;
            case 'A':
                text += c.dayName(day.dayOfWeek(), QLocale::LongFormat);
                break;
            case 'j':
                text += QStringLiteral("%1").arg(day.dayOfYear(), 3, 10, QChar('0'));
                break;
            // Of the formats formatFault accepts, only %% ends up here and writes a single %.
            default:
                text += conversion;
                break;
            }
        }
        return text;
    }

    // The pieces between two separators, and the separator before them.
    struct Part {
        QString separator;
        QString text;
        // How many fields the part names, and how many of them had a value. A part of literal text
        // alone has 0 of both and must not be dropped for finding none.
        int fields = 0, found = 0;
    };

}

const QStringList& captionFields()
{
    static const QStringList fields { QStringLiteral("Make"), QStringLiteral("Model"), QStringLiteral("LensModel"),
        QStringLiteral("FocalLength"), QStringLiteral("FocalLengthIn35mmFilm"), QStringLiteral("FNumber"),
        QStringLiteral("ExposureTime"), QStringLiteral("ISOSpeedRatings"), QStringLiteral("DateTimeOriginal"),
        QStringLiteral("DateTimeDigitized"), QStringLiteral("DateTime"), QStringLiteral("Artist"),
        QStringLiteral("Copyright"), QStringLiteral("ImageDescription"), QStringLiteral("Software"),
        QStringLiteral("FileName") };
    return fields;
}

QString captionTemplateFault(const QString& text) { return readTemplate(text).fault; }

bool modelNamesMaker(const QString& make, const QString& model)
{
    // Empty sections are skipped, so blanks before the maker's name don't yield an empty first
    // word. A blank maker has to be refused below, since every model begins with an empty string.
    const QString maker = make.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    if (maker.isEmpty() || !model.startsWith(maker, Qt::CaseInsensitive))
        return false;
    // The maker must end where a word of the model ends: Canon matches `Canon EOS 70D` but not
    // `Canonet`. The size is compared first so that the index stays within the model.
    return model.size() == maker.size() || !model[maker.size()].isLetterOrNumber();
}

QString captionText(const QString& text, const PhotoFields& fields)
{
    const Read read = readTemplate(text);
    if (!read.fault.isEmpty())
        return {};
    static const QRegularExpression separator(QStringLiteral("\\s+[·•|–—]\\s+"));
    // Each line's parts: a line's separators and missing fields are its own.
    QList<QList<Part>> lines { QList<Part> { Part() } };
    // Adds literal text to the current part and opens a new part at each separator. After {Model},
    // ` · f/` adds nothing to the model's part and opens one with the separator ` · ` and the text
    // `f/`. Field values don't pass through here, so a | within a description splits nothing.
    const auto literal = [&lines](const QString& text) {
        qsizetype at = 0;
        for (QRegularExpressionMatchIterator found = separator.globalMatch(text); found.hasNext();) {
            const QRegularExpressionMatch match = found.next();
            lines.last().last().text += text.mid(at, match.capturedStart() - at);
            lines.last().append({ match.captured(), {}, 0, 0 });
            at = match.capturedEnd();
        }
        lines.last().last().text += text.mid(at);
    };
    for (qsizetype i = 0; i < read.pieces.size(); ++i) {
        const Piece& piece = read.pieces.at(i);
        if (!piece.isField) {
            const QStringList pieceLines = piece.literal.split(QLatin1Char('\n'));
            for (qsizetype line = 0; line < pieceLines.size(); ++line) {
                // The text before the first break continues the current line; each break after it
                // starts a new one.
                if (line > 0)
                    lines.append(QList<Part> { Part() });
                literal(pieceLines.at(line));
            }
            continue;
        }
        const QString value = fields.value(piece.field);
        QString shown = DateFields.contains(piece.field) ? formattedDate(value, piece.format) : value;
        // {Make} {Model}: the maker once, where the model begins with its name.
        const qsizetype model = i + 1 < read.pieces.size() && !read.pieces.at(i + 1).isField
                && read.pieces.at(i + 1).literal.trimmed().isEmpty() && !read.pieces.at(i + 1).literal.contains('\n')
            ? i + 2
            : i + 1;
        // The cleared maker counts as not found, but the part stays because the model, which
        // begins with the maker's name, is found. The blank left between them goes with
        // simplified().
        if (piece.field == QLatin1String("Make") && model < read.pieces.size() && read.pieces.at(model).isField
            && read.pieces.at(model).field == QLatin1String("Model")
            && modelNamesMaker(shown, fields.value(QStringLiteral("Model"))))
            shown.clear();
        Part& part = lines.last().last();
        ++part.fields;
        part.found += shown.isEmpty() ? 0 : 1;
        part.text += shown;
    }
    QStringList caption;
    for (const QList<Part>& parts : lines) {
        QString line;
        for (const Part& part : parts) {
            const QString shown = part.text.simplified();
            // A part is dropped together with the separator before it. With the middle one of
            // three missing, the third joins the first by its own separator; with the first
            // missing, the second starts the line and its separator is left out.
            if (shown.isEmpty() || (part.fields > 0 && part.found == 0))
                continue;
            line += (line.isEmpty() ? QString() : part.separator) + shown;
        }
        if (!line.isEmpty())
            caption.append(line);
    }
    return caption.join(QLatin1Char('\n'));
}

int captionPixels(const Caption& caption, const QSize& picture)
{
    // A percentage is of the picture's shorter side: 3 percent of 6000 x 4000 is 120 pixels.
    const double pixels = caption.size.percent
        ? std::nearbyint(caption.size.value * std::min(picture.width(), picture.height()) / 100)
        : caption.size.value;
    // Clamped while still a double, so that a huge size can't overflow the int.
    return int(std::clamp(pixels, 1.0, 10000.0));
}

qint64 captionMemory(const Frame& frame, const FrameGeometry& geometry, const QSize& picture)
{
    qint64 bytes = 0;
    // The geometry's layers are read by the frame's indices, so `geometry` must have been made for
    // this very frame.
    for (qsizetype i = 0; i < frame.layers.size(); ++i) {
        const Layer& layer = frame.layers.at(i);
        const Box& room = geometry.layers.at(i).room;
        // A logo's colours, and their picture as drawn beside them.
        if (layer.kind == Layer::Kind::Logo)
            bytes += 8 * std::min(room.width * room.height, MostDrawnPixels);
        if (layer.kind != Layer::Kind::Caption)
            continue;
        // For a font of 120 pixels in a room of 6000 x 300, the height counts as 2 x 120 + 4 =
        // 244, giving 2 x 6000 x 244 = 2,928,000 bytes, below the cap of 13 x 1,048,576. A room
        // lower than 244 would count at its own height.
        bytes += std::min(
            2 * room.width * std::min<qint64>(room.height, 2 * qint64(captionPixels(layer.caption, picture)) + 4),
            13 * MostDrawnPixels);
    }
    return bytes;
}

}
