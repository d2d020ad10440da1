#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

// Where libjpeg's errors on one thread jump back to, with their message kept: what a decompressor's `client_data`
// points to, so that each thread decoding part of one file has its own.
struct JpegJump {
    std::jmp_buf target {};
    char message[JMSG_LENGTH_MAX] {};
    // A warning: damage that libjpeg would paper over with grey.
    bool damaged = false;
};
