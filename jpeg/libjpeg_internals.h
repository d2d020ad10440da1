#pragma once

// libjpeg-turbo's private header, and the layout of what is replaced or read behind its interface as the 2.1 series
// the tests cover has it: included by jpeg/'s internals alone. A library of another layout fails to compile here,
// where it would otherwise read past a stand-in decoder at run time.

#include <cstddef>
#include <cstdio>
#include <type_traits>

#include <jpeglib.h>

#include <jpegint.h>

#define BORDER3D_NOT_21(what)                                                                                          \
    what " is not as libjpeg-turbo 2.1 lays it out; configure with -DBORDER3D_JPEG_INTERNALS=OFF"

static_assert(JPEG_LIB_VERSION == 62 && LIBJPEG_TURBO_VERSION_NUMBER / 1000 == 2001,
    BORDER3D_NOT_21("the library's release (jconfig.h)"));

namespace libjpeg21 {

// The entropy decoder and the compressor's coefficient controller as 2.1 declares them: their stand-ins set the
// functions and libjpeg reads no more than these members.
struct EntropyDecoder {
    void (*start_pass)(j_decompress_ptr);
    boolean (*decode_mcu)(j_decompress_ptr, JBLOCKROW*);
    boolean insufficient_data;
};

struct CoefController {
    void (*start_pass)(j_compress_ptr, J_BUF_MODE);
    boolean (*compress_data)(j_compress_ptr, JSAMPIMAGE);
};

// A member of libjpeg's structure of the type and in the place the 2.1 one has it.
template <typename Member, typename As21> constexpr bool sameMember(std::size_t place, std::size_t placeIn21)
{
    return std::is_same_v<Member, As21> && place == placeIn21;
}

}

#define BORDER3D_AS_IN_21(structure, mirror, member)                                                                   \
    static_assert(libjpeg21::sameMember<decltype(structure::member), decltype(mirror::member)>(                        \
                      offsetof(structure, member), offsetof(mirror, member)),                                          \
        BORDER3D_NOT_21(#structure "::" #member))

static_assert(
    sizeof(jpeg_entropy_decoder) == sizeof(libjpeg21::EntropyDecoder), BORDER3D_NOT_21("jpeg_entropy_decoder"));
BORDER3D_AS_IN_21(jpeg_entropy_decoder, libjpeg21::EntropyDecoder, start_pass);
BORDER3D_AS_IN_21(jpeg_entropy_decoder, libjpeg21::EntropyDecoder, decode_mcu);
BORDER3D_AS_IN_21(jpeg_entropy_decoder, libjpeg21::EntropyDecoder, insufficient_data);

static_assert(
    sizeof(jpeg_c_coef_controller) == sizeof(libjpeg21::CoefController), BORDER3D_NOT_21("jpeg_c_coef_controller"));
BORDER3D_AS_IN_21(jpeg_c_coef_controller, libjpeg21::CoefController, start_pass);
BORDER3D_AS_IN_21(jpeg_c_coef_controller, libjpeg21::CoefController, compress_data);

// The memory manager's two methods a decoder of bands takes over, in their places among its eleven.
static_assert(offsetof(jpeg_memory_mgr, request_virt_barray) == 5 * sizeof(void (*)())
        && offsetof(jpeg_memory_mgr, access_virt_barray) == 8 * sizeof(void (*)()),
    BORDER3D_NOT_21("jpeg_memory_mgr"));

// The decompressor is copied whole for the entropy thread, and its fields read there; the compressor's coefficient
// controller is replaced. Their sizes and places as 2.1 gives them on 64-bit Linux.
#if defined(__LP64__)
static_assert(sizeof(jpeg_decompress_struct) == 632 && offsetof(jpeg_decompress_struct, entropy) == 592
        && offsetof(jpeg_decompress_struct, unread_marker) == 540
        && offsetof(jpeg_decompress_struct, blocks_in_MCU) == 480
        && offsetof(jpeg_decompress_struct, MCUs_per_row) == 472,
    BORDER3D_NOT_21("jpeg_decompress_struct"));
static_assert(sizeof(jpeg_compress_struct) == 520 && offsetof(jpeg_compress_struct, coef) == 456,
    BORDER3D_NOT_21("jpeg_compress_struct"));
#endif
