/*
 * Copies an XMP packet token by token from an XML reader to an XML writer, changing the few
 * properties that no longer fit the new picture. A quick byte search first decides whether the
 * packet needs this at all. Edits holds the rules, which apply alike to elements and to
 * attributes, since XMP may store a simple property either way. Two depth counters carry the loop
 * past the content of elements that are left out or given a new value.
 */
#include "metadata/xmp_packet.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

const QString TiffNamespace = QStringLiteral("http://ns.adobe.com/tiff/1.0/");
const QString ExifNamespace = QStringLiteral("http://ns.adobe.com/exif/1.0/");

struct Edits {
    QSize size;
    bool withoutLocation;
    int orientation;

    // Matches by namespace and not by prefix, since a packet may bind any prefix to it.
    bool drops(QStringView space, QStringView name) const
    {
        return withoutLocation && space == ExifNamespace && name.startsWith(QLatin1String("GPS"));
    }
    // The new value of a property that describes the pixels; none for any other.
    std::optional<QString> value(QStringView space, QStringView name) const
    {
        if (space == TiffNamespace && name == QLatin1String("Orientation"))
            return QString::number(orientation);
        if (space == ExifNamespace && name == QLatin1String("PixelXDimension"))
            return QString::number(size.width());
        if (space == ExifNamespace && name == QLatin1String("PixelYDimension"))
            return QString::number(size.height());
        return std::nullopt;
    }
};

// A start tag with its namespace declarations and attributes as they are written, the edited ones changed or left out.
void writeStartElement(const QXmlStreamReader& reader, QXmlStreamWriter& writer, const Edits& edits)
{
    writer.writeStartElement(reader.qualifiedName().toString());
    for (const QXmlStreamNamespaceDeclaration& declaration : reader.namespaceDeclarations()) {
        if (declaration.prefix().isEmpty())
            writer.writeDefaultNamespace(declaration.namespaceUri().toString());
        else
            writer.writeNamespace(declaration.namespaceUri().toString(), declaration.prefix().toString());
    }
    for (const QXmlStreamAttribute& attribute : reader.attributes()) {
        // Default attributes come from a document type declaration and not from the tag itself, so
        // they are not written out.
        if (attribute.isDefault() || edits.drops(attribute.namespaceUri(), attribute.name()))
            continue;
        const std::optional<QString> value = edits.value(attribute.namespaceUri(), attribute.name());
        writer.writeAttribute(attribute.qualifiedName().toString(), value ? *value : attribute.value().toString());
    }
}

}

std::optional<QByteArray> editedXmp(
    const QByteArray& packet, QSize size, bool withoutLocation, QString& problem, int orientation)
{
    // A match may also come from other text, such as a description containing "GPS"; the packet is
    // then rewritten without an edit.
    const bool changes = packet.contains("Orientation") || packet.contains("PixelXDimension")
        || packet.contains("PixelYDimension") || (withoutLocation && packet.contains("GPS"));
    if (!changes)
        return packet;
    const Edits edits { size, withoutLocation, orientation };
    // Some writers pad the packet with NUL bytes, which XML does not allow.
    qsizetype length = packet.size();
    while (length > 0 && packet.at(length - 1) == '\0')
        --length;
    // The reader works on the caller's bytes without a copy, so `packet` must stay unchanged until
    // the loop is done.
    QXmlStreamReader reader(QByteArray::fromRawData(packet.constData(), length));
    QByteArray edited;
    QXmlStreamWriter writer(&edited);
    // Inside a property left out, or one whose value is replaced: how deep, and the new value.
    int dropping = 0, replacing = 0;
    QString replacement;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        const bool starts = token == QXmlStreamReader::StartElement, ends = token == QXmlStreamReader::EndElement;
        if (dropping > 0) {
            // Nested elements raise the count, so only the matching end tag brings it back to 0.
            // That end tag is skipped too, as its start tag was never written.
            dropping += starts ? 1 : ends ? -1 : 0;
            continue;
        }
        if (replacing > 0) {
            replacing += starts ? 1 : ends ? -1 : 0;
            // The start tag has already been written, so the new value and the end tag complete
            // the element in place of its old content.
            if (replacing == 0) {
                writer.writeCharacters(replacement);
                writer.writeEndElement();
            }
            continue;
        }
        if (starts && edits.drops(reader.namespaceUri(), reader.name())) {
            dropping = 1;
            continue;
        }
        if (starts) {
            writeStartElement(reader, writer, edits);
            if (const std::optional<QString> value = edits.value(reader.namespaceUri(), reader.name())) {
                replacing = 1;
                replacement = *value;
            }
            continue;
        }
        // The reader reports a document start even where the packet has no XML declaration; the
        // version is then empty, and none is added.
        if (token == QXmlStreamReader::StartDocument) {
            if (!reader.documentVersion().isEmpty())
                writer.writeStartDocument(reader.documentVersion().toString());
            continue;
        }
        if (token != QXmlStreamReader::Invalid)
            writer.writeCurrentToken(reader);
    }
    // What was written up to the error is a truncated packet, so it is discarded.
    if (reader.hasError()) {
        problem = reader.errorString();
        return std::nullopt;
    }
    return edited;
}
