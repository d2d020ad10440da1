/*
 * Compares the running library's last message number with the headers' own, once, and keeps the
 * answer.
 */
#include "jpeg/internals.h"

#include "jpeg/libjpeg_internals.h"

#include <jerror.h>

bool jpegInternals()
{
    static const bool sameRelease = [] {
        jpeg_error_mgr errors {};
        jpeg_std_error(&errors);
        return errors.last_jpeg_message == int(JMSG_LASTMSGCODE) - 1;
    }();
    return sameRelease;
}
