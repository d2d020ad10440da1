#pragma once

#include <QIODevice>
#include <QString>

class ForwardReader;

// A JPEG as its markers lay it out, walked without decoding: its scans, whether their coefficients complete the
// picture, and whether the end marker follows them. Segments and scans are skipped as libjpeg skips them: a 0xFF in
// the entropy-coded data is followed by 0 (a stuffed byte), fill bytes or a restart marker unless a marker starts.
struct JpegLayout {
    bool progressive = false;
    // Its start-of-scan markers.
    int scans = 0;
    // Every coefficient of every component is given to its last bit by some scan. A progressive file whose last
    // scans are missing is not, and libjpeg decodes such a file otherwise: it smooths the blocks whose first
    // coefficients are not known.
    bool complete = false;
    // The end marker follows the scans; false where the file ends first (libjpeg then takes the end of the file for
    // it).
    bool ended = false;
};

// The layout of the JPEG in `file`, from its start; `file` is open. Empty for anything else.
JpegLayout jpegLayout(ForwardReader& file);
JpegLayout jpegLayout(QIODevice& file);

// Whether the JPEG in `file`, open at its start, ends without its end marker: looked for at the file's end first, and
// only where it is not there by walking the file.
bool lacksEndMarker(QIODevice& file);

// What every way of reading a picture warns of, once, for a JPEG that ends without its end marker: a scan whose
// blocks are all there is read as complete, and one cut short is damage.
QString missingEndMarker(const QString& name);
