// libjpeg takes its large blocks, a JPEG's coefficient arrays among them, from the system-dependent part of its
// memory manager, jpeg_get_large(); a program may give its own, as libjpeg's build chooses one. This one is malloc(),
// as libjpeg's own, and asks the kernel to back a block of some megabytes with huge pages where it allows them on
// request: the 72 MB of a 24-megapixel photo's coefficients then fault in as some 36 pages, not 18 000, which takes a
// tenth off framing it with its blocks kept. Only the two programs link it: the tests of the libraries take
// libjpeg's own. One of libjpeg's internals (jpeg/internals.h): it replaces a function of libjpeg's private
// interface, as the release libjpeg_internals.h checks declares it.

#include "jpeg/libjpeg_internals.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>

namespace {

constexpr std::uintptr_t HugePage = std::uintptr_t(2) << 20;

}

extern "C" void* jpeg_get_large(j_common_ptr, std::size_t size)
{
    void* block = std::malloc(size);
#ifdef MADV_HUGEPAGE
    if (block && size >= 2 * HugePage) {
        const std::uintptr_t first = (std::uintptr_t(block) + HugePage - 1) & ~(HugePage - 1);
        const std::uintptr_t end = (std::uintptr_t(block) + size) & ~(HugePage - 1);
        // Only a hint: where the kernel refuses, the block is as malloc() gave it.
        if (end > first)
            madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    }
#endif
    return block;
}
