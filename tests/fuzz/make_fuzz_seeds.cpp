// Writes the seed corpora of the fuzz harnesses: small valid and damaged inputs of every kind each one reads.

#include "caption/caption_control.h"
#include "caption/property_bag.h"
#include "core/picture_file.h"
#include "tests/support/file_fixtures.h"
#include "tests/support/gain_map_files.h"

#include <QApplication>
#include <QColorSpace>
#include <QDir>
#include <QImage>
#include <QtEndian>

namespace {

// mkpath also succeeds when the folder exists, so every seed can ask for it. Names must be
// distinct within a harness. Nothing here deletes files, so a renamed seed leaves its earlier file
// in the corpus.
void writeSeed(const QString& harness, const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(QStringLiteral(CORPUS_DIR "/") + harness);
    writeFile(QStringLiteral(CORPUS_DIR "/%1/%2").arg(harness, name), bytes);
}

// Pixels are set in ARGB32 and converted last, because setPixel takes a palette index, not a
// colour, in formats such as Indexed8 and Mono. qRgba keeps the low eight bits of each value, so
// wide pictures repeat: red is 240 at x = 15 and 0 again at x = 16.
QImage picture(int width, int height, QImage::Format format)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba(x * 16, y * 16, (x ^ y) * 16, 255 - x * 8));
    return image.convertToFormat(format);
}

// The 14 bytes fuzz_picture_load takes off the front of its input: size at 0, style at 4, light at
// 6. qToLittleEndian writes as many bytes as its argument's type holds, so changing a parameter's
// type means changing the offsets here and in the harness.
QByteArray settings(qint32 size, qint16 style, double light)
{
    QByteArray bytes(14, '\0');
    auto* data = reinterpret_cast<uchar*>(bytes.data());
    qToLittleEndian(size, data);
    qToLittleEndian(style, data + 4);
    qToLittleEndian(light, data + 6);
    return bytes;
}

// Most seeds share one ordinary settings block; a few pair a plain picture with extreme values,
// such as a bevel of 100000 on 16 x 16 pixels, a size of -1 or a light of 1e300.
void pictureSeeds()
{
    const QByteArray out = settings(3, 1, 50);
    const QByteArray png = encoded(picture(12, 10, QImage::Format_ARGB32), "png");
    const QByteArray bmp = encoded(picture(13, 9, QImage::Format_RGB32), "bmp");
    const QByteArray jpeg = encoded(picture(16, 16, QImage::Format_RGB32), "jpg");
    writeSeed("fuzz_picture_load", "png-alpha", out + png);
    writeSeed("fuzz_picture_load", "bmp-24bit", out + bmp);
    writeSeed("fuzz_picture_load", "bmp-indexed", out + encoded(picture(7, 5, QImage::Format_Indexed8), "bmp"));
    writeSeed(
        "fuzz_picture_load", "bmp-mono", settings(1, 0, 255) + encoded(picture(9, 9, QImage::Format_Mono), "bmp"));
    writeSeed("fuzz_picture_load", "jpeg", settings(100000, 0, 0) + jpeg);
    // Qt reads GIF but does not write it: a 1 x 1 picture by hand.
    const char gif[] = "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01"
                       "\x00\x00\x02\x02"
                       "D\x01\x00;";
    // The length is given because the file holds zero bytes, where a C string would end; the 1
    // taken off is the literal's terminator. The literal is split before its D, which the hex
    // escape ahead of it would otherwise take in as another digit.
    writeSeed("fuzz_picture_load", "gif", settings(-1, 1, 50) + QByteArray(gif, sizeof gif - 1));
    writeSeed("fuzz_picture_load", "ppm", settings(2, 7, 1e300) + encoded(picture(5, 4, QImage::Format_RGB32), "ppm"));
    writeSeed("fuzz_picture_load", "png-cut", out + png.left(png.size() / 2));
    // A row is 13 pixels of 3 bytes, padded from 39 to 40, so cutting 20 bytes leaves the last
    // stored row half there.
    writeSeed("fuzz_picture_load", "bmp-cut", out + bmp.left(bmp.size() - 20));
    writeSeed("fuzz_picture_load", "jpeg-cut", out + jpeg.left(jpeg.size() / 2));

    // At 4 bytes a pixel this claims about 17 GB. The harness skips claims over 64 MiB, so this
    // one reaches the loader only if it is also over PictureAllocationLimitMB.
    writeSeed("fuzz_picture_load", "jpeg-claims-65500", out + jpegClaiming(jpeg, 65500, 65500));
    // Through libheif: a picture the codec pads (clap), alpha, 10 bits, cut, and one claiming what it cannot hold.
    const QByteArray heic = encodePicture(picture(12, 10, QImage::Format_RGB32), "heic", 50, "seed");
    writeSeed("fuzz_picture_load", "heic", out + heic);
    writeSeed("fuzz_picture_load", "heic-cut", out + heic.left(heic.size() - 20));
    writeSeed("fuzz_picture_load", "avif-alpha",
        out + encodePicture(picture(16, 8, QImage::Format_ARGB32), "avif", 50, "seed"));
    writeSeed("fuzz_picture_load", "heic-10-bit",
        settings(2, 0, 80) + encodePicture(picture(16, 16, QImage::Format_RGBX64), "heic", 50, "seed"));
    // In an ispe box the type is followed by four bytes of version and flags, then the big-endian
    // width and height, which puts them at 8 and 12 from the type. The coded picture stays 16 x
    // 16. The encoder must have written such a box, as an indexOf of -1 would put the numbers
    // elsewhere.
    QByteArray claims = encodePicture(picture(16, 16, QImage::Format_RGB32), "heic", 50, "seed");
    qToBigEndian(quint32(60000), claims.data() + claims.indexOf("ispe") + 8);
    qToBigEndian(quint32(60000), claims.data() + claims.indexOf("ispe") + 12);
    writeSeed("fuzz_picture_load", "heic-claims-60000", out + claims);
    // Scans long enough that keeping the blocks reads them in slices on several threads.
    const QByteArray large = encoded(picture(256, 192, QImage::Format_RGB32), "jpg");
    writeSeed("fuzz_picture_load", "jpeg-read-in-bands", out + large);
    // The last two bytes are the end marker: they come off and go back after the garbage, which so
    // lies between the scan and the marker.
    writeSeed("fuzz_picture_load", "jpeg-read-in-bands-garbage-after-scan",
        out + large.chopped(2) + "garbage" + large.right(2));
    writeSeed("fuzz_picture_load", "bmp-rle8",
        out + rleBmp(4, 3, 8, QByteArray::fromHex("0401 0000 0002 0100 0203 0000 0403 0001")));
    writeSeed(
        "fuzz_picture_load", "bmp-rle4", out + rleBmp(5, 2, 4, QByteArray::fromHex("0512 0000 0003 1230 0000 0001")));
    // The :: reaches the fixture function, as the local array gif hides its name.
    writeSeed("fuzz_picture_load", "gif-lzw", out + ::gif(12, 10));
    writeSeed("fuzz_picture_load", "icns-run-length",
        out + icns("is32", QByteArray::fromHex("ffc8 fbc8 ff64 fb64 ff32 fb32")));
    writeSeed("fuzz_picture_load", "icns-cut-icon", out + icns("is32", QByteArray::fromHex("0201 0203 8509")));
    // mid(8) drops the inner file's own header, leaving a bare icon entry to nest in the outer
    // one.
    writeSeed("fuzz_picture_load", "icns-variant-cut-icon",
        out + icns("tile", icns("is32", QByteArray::fromHex("85ff")).mid(8)));
    writeSeed("fuzz_picture_load", "xbm", out + xbm(10, 2, QByteArray::fromHex("0102 8003")));
    // Two bytes stand for 4000 rows of 500. At 4 bytes a pixel the claim is 64,000,000 bytes, just
    // under the harness's 64 MiB (67,108,864), so it is not skipped for its size.
    writeSeed("fuzz_picture_load", "xbm-claims-4000", out + xbm(4000, 4000, QByteArray::fromHex("0102")));
    writeSeed("fuzz_picture_load", "xpm-two-characters", out + xpm(3, 2, 2, { "aabbaa", "bbaabb" }));
    writeSeed("fuzz_picture_load", "xpm-short-row", out + xpm(4, 3, 1, { "abab", "aba", "abab" }));
    writeSeed("fuzz_picture_load", "xpm-claims-4000", out + xpm(4000, 4000, 1, { "ab" }));
}

// Photos' metadata in every place the batch tool reads it, each with a location, text and a profile to strip.
void metadataSeeds()
{
    const QString harness = QStringLiteral("fuzz_metadata");
    const QByteArray jpeg = encoded(picture(16, 12, QImage::Format_RGB32), "jpg");
    // This six-byte signature marks EXIF in a JPEG segment; PNG and WebP store the data without
    // it, hence exif.mid(6) below. Strings holding zero bytes need their length spelt out, and it
    // must follow any change to the text.
    const QByteArray exif = QByteArray("Exif\0\0", 6) + exifOrientation(6);
    const QByteArray xmp = xmpPacket("tiff:Orientation=\"6\" exif:PixelXDimension=\"12\" exif:GPSLatitude=\"52,31.0N\"",
        "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Harbour</rdf:li></rdf:Alt></dc:title>");
    // IPTC's caption (2:120) in Photoshop's resource 0x0404, beside a thumbnail resource (0x040C).
    const QByteArray iptc("\x1C\x02\x78\0\x07harbour", 12);
    // The resource header ends with its data's length: 0x0C is the 12 bytes of iptc, five of
    // record header and seven of text. Another caption changes all these lengths, and an odd total
    // needs a padding byte.
    const QByteArray resources
        = QByteArray("8BIM\x04\x04\0\0\0\0\0\x0C", 12) + iptc + QByteArray("8BIM\x04\x0C\0\0\0\0\0\x02\xFF\xD8", 14);
    const QByteArray icc = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
    // 0xFE is a comment segment, 0xED is APP13 and 0xE1 is APP1, which carries both XMP and EXIF,
    // told apart by the signature each begins with.
    QByteArray photo = withSegment(jpeg, 0xFE, "a comment");
    photo = withSegment(photo, 0xED, QByteArray("Photoshop 3.0\0", 14) + resources);
    photo = withSegment(photo, 0xE1, QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) + xmp);
    photo = withSegment(photo, 0xE1, exif);
    writeSeed(harness, "jpeg-every-kind", withProfileChunks(photo, icc, { 1 }));
    writeSeed(harness, "jpeg-profile-chunks-shuffled", withProfileChunks(jpeg, icc, { 2, 3, 1 }));
    writeSeed(harness, "jpeg-thumbnail-orientation",
        withSegment(jpeg, 0xE1, QByteArray("Exif\0\0", 6) + exifOrientation(6, true)));
    writeSeed(harness, "jpeg-expanding-exif",
        withSegment(jpeg, 0xE1, QByteArray("Exif\0\0", 6) + expandingExif(12, 20, 1000)));
    writeSeed(harness, "jpeg-extended-xmp",
        withSegment(
            withSegment(jpeg, 0xE1, QByteArray("http://ns.adobe.com/xmp/extension/\0", 35) + QByteArray(40, 'g')), 0xE1,
            QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) + xmp));

    QImage described = picture(12, 10, QImage::Format_ARGB32);
    described.setText("Comment", "home address");
    described.setColorSpace(QColorSpace::AdobeRgb);
    // A raw profile is text: its kind, its length, then its bytes in hex. The length counts bytes,
    // so twice as many digits follow.
    const QByteArray rawExif = "\nexif\n      " + QByteArray::number(exif.size()) + "\n" + exif.toHex() + "\n";
    const QByteArray rawIptc
        = "\niptc\n      " + QByteArray::number(resources.size()) + "\n" + resources.toHex() + "\n";
    // The zTXt keyword is followed by a terminator and a zero for the compression method, 21 + 2 =
    // 23 bytes; tEXt has only the terminator, so 22. qCompress puts a four-byte length before the
    // zlib stream, which PNG does not have, so mid(4) removes it.
    writeSeed(harness, "png-every-kind",
        withPngChunks(encoded(described, "png"),
            pngChunk("eXIf", exif.mid(6)) + pngXmpChunk(xmp)
                + pngChunk("zTXt", QByteArray("Raw profile type iptc\0\0", 23) + qCompress(rawIptc).mid(4))
                + pngChunk("tEXt", QByteArray("Raw profile type exif\0", 22) + rawExif)));
    writeSeed(harness, "png-expanding-exif",
        withPngChunks(
            encoded(picture(8, 8, QImage::Format_RGB32), "png"), pngChunk("eXIf", expandingExif(12, 30, 3000))));
    // Exiv2 registers a namespace it does not know while it parses the XMP for a TIFF.
    writeSeed(harness, "png-xmp-own-namespace",
        withPngChunks(encoded(picture(8, 8, QImage::Format_RGB32), "png"),
            pngXmpChunk(xmpPacket("xmlns:harbour=\"http://quenmoor.example/harbour/1.0/\" harbour:berth=\"7\""))));
    writeSeed(harness, "webp-exif",
        withWebpExif(encoded(picture(10, 8, QImage::Format_RGB32), "webp"), QSize(10, 8), exif.mid(6)));
    // An HDR gain map a quarter of the picture's size, and the same with its second entry pointing back at the first.
    const QByteArray gainMap = gainmaps::withXmp(
        encoded(picture(4, 3, QImage::Format_Grayscale8), "jpg"), gainmaps::gainMapXmp({ -1 }, { 3 }, { 2 }));
    gainmaps::File mpf = gainmaps::withGainMap(jpeg, gainMap);
    writeSeed(harness, "jpeg-hdr-gain-map", mpf.bytes);
    // An entry is 16 bytes with its offset at 8, so this is the second entry's offset; zero is the
    // one the format gives the first picture. The bytes are changed in place, so the sound file
    // has to be written first.
    qToLittleEndian(quint32(0), mpf.bytes.data() + mpf.entriesAt + 16 + 8);
    writeSeed(harness, "jpeg-hdr-gain-map-looping", mpf.bytes);
}

// One Caption serves both seeds it writes itself, so the defaults must be saved before the setters
// run. The last two seeds are written by hand and do not follow a change of the stored format.
void propertySeeds()
{
    Caption caption;
    caption.UserControl_InitProperties();
    PropertyBag bag;
    caption.UserControl_WriteProperties(bag);
    writeSeed("fuzz_property_bag", "defaults", bag.save());

    caption.setCaption(QStringLiteral("Two words\nand a line"));
    caption.setBorders(7);
    caption.setTransparent(false);
    caption.setAutoSize(true);
    caption.setCaptionFont(QFont(QStringLiteral("Liberation Serif"), 14, QFont::Bold, true));
    caption.setCaptionINColor(0x000080FF);
    // The literal is above the largest qint32; the cast gives the negative number with the same
    // bits, -2147483632.
    caption.setCaptionOUTColor(qint32(0x80000010));
    caption.setCaptionGradientStart(0x00102030);
    caption.setCaptionGradientEnds(0x00C0B0A0);
    caption.setCaptionGradientchangeColor(true);
    caption.setCaptionGradientTyp(2);
    caption.setDisplayType(1);
    caption.setDisplayVertikal(true);
    caption.setCaptionAligmend(4);
    caption.setCaptionShadowed(false);
    caption.setCaptionOutlined(false);
    caption.setMousePointer(99);
    caption.setMouseIcon(picture(4, 4, QImage::Format_ARGB32));
    caption.setCaptionPicture(picture(8, 6, QImage::Format_RGB32));
    PropertyBag changed;
    caption.UserControl_WriteProperties(changed);
    writeSeed("fuzz_property_bag", "every-property", changed.save());
    // Each line is a name, a kind and a value. Here the kinds are wrong, such as a number for the
    // caption; in the next seed a value is, as 1x is no integer.
    writeSeed("fuzz_property_bag", "wrong-kinds",
        "Caption integer 12\nBorders string 3\nFont boolean True\nMousePointer integer 70000\n");
    writeSeed("fuzz_property_bag", "bad-values", "Borders integer 1x\nCaptionPicture picture AAAA\n");
}

void numberSeeds()
{
    // Commas and points in both roles, halves just past both ends of the 32-bit range, an empty
    // text, 1e400 beyond a double's largest (about 1.8e308) and non-Latin digits.
    const char* const texts[] = { "10", "10.5", "-2.5", "1,5", "1.234,5", "1e10", "2147483647.5", "-2147483648.5",
        "nan", "inf", "-0", " 7 ", "", "0x10", "1e400", "٣٫١٤" };
    // The position names the file, text-0 to text-15, so a text inserted in the middle renumbers
    // those after it.
    int index = 0;
    for (const char* text : texts)
        writeSeed("fuzz_number_text", QStringLiteral("text-%1").arg(index++), text);
}

void argumentSeeds()
{
    const QList<QByteArrayList> lists { { "-o", "out.bmp", "in.png" },
        { "-s", "100", "-l", "60.5", "--style", "in", "-j", "4", "-q", "-d", ".", "a.png", "b.jpg" },
        { "--size=1e10", "-d", ".", "a.png" }, { "--help" }, { "--version" }, { "-o", "x.xyz", "a.png" }, { "--frob" },
        { "-j", "0", "-d", "/", "a" }, { "--in-place", "--backup", "--style", "sunken", "a.jpg" },
        { "--suffix", "-framed", "--outside", "--fill", "rgb(1,2,3)", "a.png" }, { "--sise", "20", "a.png" },
        { "--in-place", "--backup=.orig", "-f", "png", "a.png" }, { "--fill", "#10203080", "-o", "noext", "a.png" },
        { "--frame", "bevel 2% in; mat 4% 4% 18% #f6f4ef; pad 4:5 navy top", "--fill", "white", "-o", "x.png",
            "a.jpg" },
        { "--preset", "instant", "-s", "5", "-d", ".", "a.png" } };
    int index = 0;
    // A command-line argument cannot contain a zero byte, so one can separate them: the first list
    // becomes 2 + 1 + 7 + 1 + 6 = 17 bytes.
    for (const QByteArrayList& list : lists)
        writeSeed("fuzz_cli_arguments", QStringLiteral("arguments-%1").arg(index++), list.join('\0'));
}

// The shipped presets, every layer in its forms, and recipes each refused for another reason.
void recipeSeeds()
{
    // A missing folder lists as empty, so the preset seeds are then left out without an error.
    // chopped(6) takes off ".frame".
    const QDir presets(QStringLiteral(PRESETS_DIR));
    for (const QString& file : presets.entryList({ QStringLiteral("*.frame") }))
        writeSeed("fuzz_recipe", QStringLiteral("preset-") + file.chopped(6), fileContents(presets.filePath(file)));
    // Also mixes letter case, both line endings, semicolons and an empty layer between two of
    // them.
    writeSeed("fuzz_recipe", "every-form",
        "# every layer\nBEVEL 3px sunken light 12.5 outside rgb(1, 2, 3)\r\nmat 1 2% 3 4 rgba(1,2,3,0.5); line; "
        "line 1 2 navy\n\tpad 1.91:1 top-left #abc; pad 10x15cm@300 white south; pad 4x6in@72.5; pad 89x127mm@150\n"
        "round 2.5%;;round 12px\n");
    writeSeed("fuzz_recipe", "shadows-and-soft-bevels",
        "round 3%; SHADOW -1% 2px 4 35.5% #0000ff80; mat 5\nshadow 0 0; pad 4:5\nshadow 1 1 0 100%; bevel 2 outside\n"
        "bevel 4 Linear angle 200.5; bevel smooth angle 0 outside navy in\n");
    writeSeed("fuzz_recipe", "every-caption",
        "caption \"{Make} {Model} \xC2\xB7 f/{FNumber} \\\"{{x}}\\\" \\\\\" TOP-right 24px \"DejaVu Serif\" #a00\n"
        "caption \"{DateTimeOriginal:%Y-%m-%d %H:%M} {FileName}\" west 1%; mat 2 4 8 16; caption \"\xD0\xA4\"; "
        "bevel 2 outside\n");
    // The harness does not insist on a refusal: it checks that one has a line, a column and a
    // reason, and writes back and rereads whatever is accepted.
    const char* const refused[]
        = { "matt 2", "pad 4:0", "mat 1 #12345", "mat 1 2 3 4 5", "bevel 51%", "bevel light", "bevel outside #ff000080",
              "pad 10x15@300", "pad 1:1e308", "round 1 2", "mat 1.5", "# only a comment", "line 1 rgb(1, 2",
              "pad 4:5 blur -3", "mat 3 average #000", "shadow 1 1", "shadow 1 1 -2; mat 1", "shadow 1 1; round 2",
              "bevel angle 361", "bevel smooth flat", "shadow 1 1; mat 2 blur", "caption \"{Make} south; mat 1",
              "caption \"{Lens}\"; mat 1", "caption \"\"; mat 1", "caption \"a\"", "logo; mat 1",
              "logo a.svg centre; mat 1", "logo a.svg 100.5%; mat 1", "mat 1; logo a.svg", "caption \"a\\tb\"; mat 1" };
    int index = 0;
    for (const char* text : refused)
        writeSeed("fuzz_recipe", QStringLiteral("refused-%1").arg(index++), text);
    writeSeed("fuzz_recipe", "fills",
        "mat 5% average; mat 1 2 AVERAGE edge\npad 4:5 blur; pad 1:1 south blur 40px; pad 16:9 edge west; mat 2 blur "
        "0\n");
    writeSeed("fuzz_recipe", "every-logo",
        "caption \"{Make} {Model}\\n{LensModel}\" southwest; LOGO \"my \\\"mark\\\".svg\" SouthEast 25.5%; logo "
        "mark.png "
        "north; mat 2 4 8 16\nlogo /a/b(c).png west 100%; bevel 2 outside\n");
    // The harness aborts on a frame of more than 64 layers, so the reader has to stop this one, a
    // single layer past the limit.
    writeSeed("fuzz_recipe", "65-layers", QByteArray("round 1;").repeated(65));
}

}

int main(int argc, char** argv)
{
    // Set before the application is made, as the platform is chosen then; offscreen needs no
    // display. propertySeeds makes a QFont, which needs a GUI application.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    pictureSeeds();
    metadataSeeds();
    propertySeeds();
    numberSeeds();
    argumentSeeds();
    recipeSeeds();
    return 0;
}
