/*
 * Checks how bevel::captionText turns a template with {Field} and {Field:date format} places, plus
 * a photo's fields, into caption text. A table holds template, fields and expected caption, and Qt
 * Test runs filled() once for each row, so a new case needs just a new row. Together the rows pin
 * down when a part, its separator or a whole line drops out for lack of a value, how dates are
 * formatted, and when the maker's name is left out before the model.
 */
#include "bevel/caption_text.h"

#include <QTest>

class tst_CaptionText : public QObject {
    Q_OBJECT

private slots:
    void filled_data();
    void filled();
};

void tst_CaptionText::filled_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<PhotoFields>("fields");
    QTest::addColumn<QString>("caption");
    const PhotoFields camera { { "Make", "Canon" }, { "Model", "EOS R5" }, { "FocalLength", "50 mm" },
        { "FNumber", "2.8" }, { "ExposureTime", "1/250" }, { "ISOSpeedRatings", "100" },
        { "DateTimeOriginal", "2024-05-01 08:05:09" }, { "FileName", "IMG_0001.JPG" } };
    const QString usual
        = QStringLiteral("{Make} {Model} · {FocalLength} · f/{FNumber} · {ExposureTime} s · ISO {ISOSpeedRatings}");
    // Removes names from a copy, so camera stays whole for the rows that follow.
    const auto without = [&](std::initializer_list<const char*> names) {
        PhotoFields fields = camera;
        for (const char* name : names)
            fields.remove(name);
        return fields;
    };
    QTest::newRow("a camera's data") << usual << camera << "Canon EOS R5 · 50 mm · f/2.8 · 1/250 s · ISO 100";
    QTest::newRow("no aperture: its part and a separator go")
        << usual << without({ "FNumber" }) << "Canon EOS R5 · 50 mm · 1/250 s · ISO 100";
    QTest::newRow("no make: the model alone")
        << usual << without({ "Make" }) << "EOS R5 · 50 mm · f/2.8 · 1/250 s · ISO 100";
    // With both fields gone the part is empty, and as no separator stands before it the one after
    // it goes, or the caption would open with a dot.
    QTest::newRow("no camera: the first part and the separator after it go")
        << usual << without({ "Make", "Model" }) << "50 mm · f/2.8 · 1/250 s · ISO 100";
    QTest::newRow("the last part missing")
        << usual << without({ "ISOSpeedRatings" }) << "Canon EOS R5 · 50 mm · f/2.8 · 1/250 s";
    QTest::newRow("parts in a row missing")
        << usual << without({ "FocalLength", "FNumber", "ExposureTime" }) << "Canon EOS R5 · ISO 100";
    // Literal text such as "f/" or "ISO " goes with the missing field of its part, so six missing
    // fields leave an empty string.
    QTest::newRow("no EXIF at all: nothing") << usual << PhotoFields() << "";
    QTest::newRow("literal parts stay") << "© Ann | {Artist} | {FileName}" << camera << "© Ann | IMG_0001.JPG";
    // The dash before the missing model goes and the bullet after it stays with its double blanks,
    // which tells the two separators apart.
    QTest::newRow("each separator kept as written")
        << "{Make} – {Model}  •  {FNumber} — {ISOSpeedRatings}" << without({ "Model" }) << "Canon  •  2.8 — 100";
    // Without blanks the dot is plain text, so {Make}·{FNumber} is one part, kept because Make has
    // a value.
    QTest::newRow("a separator needs blanks around it")
        << "{Make}·{FNumber} | x" << without({ "FNumber" }) << "Canon· | x";
    QTest::newRow("a separator in a value is no separator")
        << "{Model} · {FNumber}" << PhotoFields { { "Model", "A · B" } } << "A · B";
    QTest::newRow("a date by its format") << "{DateTimeOriginal:%Y-%m-%d}" << camera << "2024-05-01";
    // Day 122 is 31 + 29 + 31 + 30 + 1, counting the leap day of 2024.
    QTest::newRow("every conversion") << "{DateTimeOriginal:%y %e %H %I %M %S %p %b %B %a %A %j %%}" << camera
                                      << "24 1 08 08 05 09 AM May May Wed Wednesday 122 %";
    QTest::newRow("a date without a format") << "{DateTimeOriginal}" << camera << "2024-05-01 08:05:09";
    QTest::newRow("a time in twelve hours")
        << "{DateTimeOriginal:%I:%M %p}" << PhotoFields { { "DateTimeOriginal", "2024-05-01 18:05:09" } } << "06:05 PM";
    // Month 13 cannot be formatted, so the field counts as missing; without a format the stored
    // text would be taken as it is.
    QTest::newRow("a date that is no date, with a format: its part goes")
        << "{Model} · {DateTimeOriginal:%Y}"
        << PhotoFields { { "Model", "X" }, { "DateTimeOriginal", "2024-13-45 99:00:00" } } << "X";
    QTest::newRow("a bad format: no template, nothing") << "{DateTimeOriginal:%Y %Q}" << camera << "";
    QTest::newRow("braces") << "{{{FNumber}}}" << camera << "{2.8}";
    QTest::newRow("blanks doubled and at the ends go") << "  {Make}   {LensModel}  " << camera << "Canon";
    QTest::newRow("text in several scripts")
        << "Фото {Model} · Φωτογραφία · 写真 · صورة" << camera << "Фото EOS R5 · Φωτογραφία · 写真 · صورة";
    QTest::newRow("no template: nothing") << "{Make" << camera << "";

    const QString twoLines = QStringLiteral("{Make} {Model} · f/{FNumber}\n{DateTimeOriginal:%Y-%m-%d} · {Artist}");
    QTest::newRow("a second line") << twoLines << camera << "Canon EOS R5 · f/2.8\n2024-05-01";
    QTest::newRow("a line of missing fields goes")
        << twoLines << without({ "DateTimeOriginal" }) << "Canon EOS R5 · f/2.8";
    QTest::newRow("the first line missing") << twoLines << without({ "Make", "Model", "FNumber" }) << "2024-05-01";
    // Each dot has a line break on one side in place of a blank, so both are literal text and
    // stay.
    QTest::newRow("a separator ends at its line") << "{Model} ·\n· {FNumber}" << camera << "EOS R5 ·\n· 2.8";

    const auto camera_ = [](const char* make, const char* model) {
        return PhotoFields { { "Make", make }, { "Model", model } };
    };
    QTest::newRow("a model that names its maker")
        << "{Make} {Model}" << camera_("Canon", "Canon EOS 70D") << "Canon EOS 70D";
    // The maker's first word is enough for a match: NIKON opens the model, so the whole maker's
    // name goes.
    QTest::newRow("a maker's first word")
        << "{Make} {Model}" << camera_("NIKON CORPORATION", "NIKON D750") << "NIKON D750";
    QTest::newRow("in another case") << "{Make} {Model}" << camera_("PENTAX", "Pentax K-1") << "Pentax K-1";
    QTest::newRow("a model that does not") << "{Make} {Model}" << camera_("SONY", "ILCE-7M3") << "SONY ILCE-7M3";
    // A match has to end where a word ends: Leica is just the start of LeicaFlex, so the maker
    // stays.
    QTest::newRow("a model that begins with more of a word")
        << "{Make} {Model}" << camera_("Leica", "LeicaFlex SL") << "Leica LeicaFlex SL";
    QTest::newRow("the maker apart from the model stays")
        << "{Make} · {Model}" << camera_("Canon", "Canon EOS 70D") << "Canon · Canon EOS 70D";
    QTest::newRow("the maker alone stays") << "{Make}" << camera_("Canon", "Canon EOS 70D") << "Canon";
    QTest::newRow("the model on the next line")
        << "{Make}\n{Model}" << camera_("Canon", "Canon EOS 70D") << "Canon\nCanon EOS 70D";
    QTest::newRow("no model") << "{Make} {Model}" << PhotoFields { { "Make", "Canon" } } << "Canon";
    QTest::newRow("the exif preset's text of a Canon")
        << usual << PhotoFields { { "Make", "Canon" }, { "Model", "Canon EOS 70D" }, { "FNumber", "4" } }
        << "Canon EOS 70D · f/4";
}

void tst_CaptionText::filled()
{
    QFETCH(QString, text);
    QFETCH(PhotoFields, fields);
    QFETCH(QString, caption);
    QCOMPARE(bevel::captionText(text, fields), caption);
}

QTEST_APPLESS_MAIN(tst_CaptionText)
#include "tst_caption_text.moc"
