#include "strips/colour_profile.h"

#include "core/picture_file.h"

ColourProfile readColourProfile(const QByteArray& icc)
{
    const QColorSpace space = colourSpaceOf(icc);
    if (!space.isValid())
        return { icc, false, false, {} };
    // Qt's PNG writer names the profile by its description.
    const QString description = space.description();
    return { icc, true, space == QColorSpace::SRgb,
        description.isEmpty() ? QByteArray("Custom") : description.toLatin1() };
}
