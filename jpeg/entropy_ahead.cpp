#include "jpeg/entropy_ahead.h"

#include "jpeg/internals.h"
#include "jpeg/libjpeg_internals.h"

#include <algorithm>
#include <cstring>

namespace {

// MCUs handed on together, and how many such parts the thread may run ahead: 768 KB for a 4:2:0 picture of any
// width, some 730 hand-overs for 24 megapixels. The codes take longer than the rest, so the ring is seldom full.
constexpr long PartMcus = 128;
constexpr long Parts = 8;

}

struct EntropyAhead::Shim {
    jpeg_entropy_decoder pub;
    EntropyAhead* self;
};

EntropyAhead::EntropyAhead(JpegDecompressor& decompressor)
    : m_info(&decompressor.info)
    , m_decoder(m_info->entropy)
    , m_copy(*m_info)
    , m_errors(decompressor.errors())
    , m_shim(std::make_unique<Shim>())
    , m_blocksInMcu(m_info->blocks_in_MCU)
    , m_mcus(long(m_info->MCUs_per_row) * long(m_info->MCU_rows_in_scan))
    , m_blocks(size_t(Parts * PartMcus * m_blocksInMcu))
{
    m_copy.err = &m_errors;
    m_shim->pub.start_pass = startPass;
    m_shim->pub.decode_mcu = handOut;
    m_shim->self = this;
}

std::unique_ptr<EntropyAhead> EntropyAhead::start(JpegDecompressor& decompressor)
{
    if (!jpegInternals())
        return nullptr;
    std::unique_ptr<EntropyAhead> ahead(new EntropyAhead(decompressor));
    if (!ahead->m_thread.start([self = ahead.get()] { self->decode(); }))
        return nullptr;
    decompressor.info.entropy = &ahead->m_shim->pub;
    return ahead;
}

EntropyAhead::~EntropyAhead()
{
    if (!m_thread.started())
        return;
    m_thread.stop();
    m_info->entropy = m_decoder;
}

qint64 EntropyAhead::memory(const jpeg_decompress_struct& info)
{
    if (!jpegInternals())
        return 0;
    return Parts * PartMcus * info.blocks_in_MCU * qint64(sizeof(JBLOCK));
}

// Each part once there is room for it in the ring.
void EntropyAhead::decodeParts()
{
    JBLOCKROW mcu[D_MAX_BLOCKS_IN_MCU];
    for (long part = 0; part * PartMcus < m_mcus; ++part) {
        {
            std::unique_lock lock(m_thread.mutex);
            m_thread.changed.wait(lock, [&] { return m_thread.stopping || part - m_released < Parts; });
            if (m_thread.stopping)
                return;
        }
        JBLOCK* blocks = m_blocks.data() + (part % Parts) * PartMcus * m_blocksInMcu;
        const long end = std::min(m_mcus, (part + 1) * PartMcus);
        for (m_decoding = part * PartMcus; m_decoding < end; ++m_decoding) {
            for (int b = 0; b < m_blocksInMcu; ++b)
                mcu[b] = blocks + (m_decoding - part * PartMcus) * m_blocksInMcu + b;
            // The data source never suspends.
            m_decoder->decode_mcu(&m_copy, mcu);
        }
        {
            const std::lock_guard lock(m_thread.mutex);
            m_decoded = end;
        }
        m_thread.changed.notify_all();
    }
}

// The MCUs before the one that failed are given as they would be without this thread.
void EntropyAhead::decode()
{
    try {
        decodeParts();
    } catch (...) {
        {
            const std::lock_guard lock(m_thread.mutex);
            m_decoded = m_decoding;
            m_failure = std::current_exception();
        }
        m_thread.changed.notify_all();
    }
}

// Releases the parts before MCU m_mcu, the last of them zeroed as the decoder expects its blocks, and takes what is
// decoded of its own; false where decoding it failed.
bool EntropyAhead::take()
{
    const long part = m_mcu / PartMcus;
    if (part > 0)
        std::memset(m_blocks.data() + ((part - 1) % Parts) * PartMcus * m_blocksInMcu, 0,
            size_t(PartMcus * m_blocksInMcu) * sizeof(JBLOCK));
    std::unique_lock lock(m_thread.mutex);
    m_released = part;
    m_thread.changed.notify_all();
    m_thread.changed.wait(lock, [&] { return m_decoded > m_mcu || m_failure; });
    m_taken = std::min(m_decoded, (part + 1) * PartMcus);
    return m_taken > m_mcu;
}

// Thrown through libjpeg's frames on the reading thread, as its own decoder's failure would be.
[[noreturn]] void EntropyAhead::passOnFailure() { std::rethrow_exception(m_failure); }

// The next MCU's blocks, which the decoding thread left for it, copied where libjpeg wants them.
boolean EntropyAhead::handOut(j_decompress_ptr info, JBLOCKROW* blocks)
{
    EntropyAhead& self = *reinterpret_cast<Shim*>(info->entropy)->self;
    if (self.m_mcu == self.m_taken && !self.take())
        self.passOnFailure();
    const JBLOCK* decoded = self.m_blocks.data() + (self.m_mcu % (Parts * PartMcus)) * self.m_blocksInMcu;
    for (int b = 0; b < self.m_blocksInMcu; ++b)
        std::memcpy(blocks[b], decoded + b, sizeof(JBLOCK));
    // After the last, the marker that ended the scan is where the rest of the file is read from.
    if (++self.m_mcu == self.m_mcus)
        info->unread_marker = self.m_copy.unread_marker;
    return TRUE;
}
