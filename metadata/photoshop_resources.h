#pragma once

#include <QByteArray>

// Photoshop's image resources as a JPEG's APP13 segments hold them ("8BIM", a number, a name, the data), IPTC among
// them.
namespace photoshop {

// `resources` without those that describe the old pixels or copy what the EXIF and XMP carry: the thumbnails and the
// copies of the EXIF and the XMP. A resource that cannot be read ends the list.
QByteArray withoutCopies(const QByteArray& resources);

// The IPTC records (IIM) of resource 0x0404; empty where there are none.
QByteArray iptc(const QByteArray& resources);

// Resources holding the IPTC records `iptc` alone.
QByteArray fromIptc(const QByteArray& iptc);

}
