// The share of a JPEG's blocks that a framed copy of it keeps as they are, for bench/presets_keep_blocks.sh.
//
// Usage: kept_share IN.jpg OUT.jpg PRESET.frame [ORIENTATION]
//
// Counted are the blocks of the picture's MCUs that no layer of the preset touches, as its frame, as given, places it
// on the picture as shown (ORIENTATION, 1 to 8, the input's EXIF orientation; default 1); one is kept where OUT holds
// its coefficients. A frame rounded to keep the blocks moves the picture by a few pixels, and one coded again may
// still meet some blocks: the picture is taken where, within 32 pixels of the frame's own place, it meets the most.
// Prints the share in percent. Reads any output, so that it measures other builds of the tool alike.

#include "bevel/frame.h"
#include "bevel/presets.h"
#include "core/orientation.h"

#include <QRect>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace {

struct Component {
    int h = 1, v = 1, across = 0, down = 0;
    std::vector<JCOEF> data;
    const JCOEF* block(int x, int y) const { return data.data() + (size_t(y) * size_t(across) + size_t(x)) * DCTSIZE2; }
};

struct Coefficients {
    int width = 0, height = 0, maxH = 1, maxV = 1;
    std::vector<Component> components;
};

Coefficients read(const char* path)
{
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        std::fprintf(stderr, "kept_share: cannot open %s\n", path);
        std::exit(2);
    }
    jpeg_decompress_struct info {};
    jpeg_error_mgr errors {};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(&info);
    Coefficients read;
    read.width = int(info.image_width);
    read.height = int(info.image_height);
    read.maxH = info.max_h_samp_factor;
    read.maxV = info.max_v_samp_factor;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& from = info.comp_info[c];
        Component component;
        component.h = from.h_samp_factor;
        component.v = from.v_samp_factor;
        component.across = int(from.width_in_blocks);
        component.down = int(from.height_in_blocks);
        component.data.reserve(size_t(component.across) * size_t(component.down) * DCTSIZE2);
        for (int row = 0; row < component.down; ++row) {
            JBLOCKARRAY blocks = info.mem->access_virt_barray(
                reinterpret_cast<j_common_ptr>(&info), arrays[c], JDIMENSION(row), 1, FALSE);
            const JCOEF* first = blocks[0][0];
            component.data.insert(component.data.end(), first, first + size_t(component.across) * DCTSIZE2);
        }
        read.components.push_back(std::move(component));
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return read;
}

// The box `shown` of a picture or canvas shown `width` x `height`, where it lies as stored.
QRect storedRect(int orientation, const QRect& shown, int width, int height)
{
    if (orientation::transposes(orientation))
        std::swap(width, height);
    std::pair<qint64, qint64> a, b;
    orientation::withOrientation(orientation, [&](auto turn) {
        a = orientation::stored<decltype(turn)::value>(shown.left(), shown.top(), width, height);
        b = orientation::stored<decltype(turn)::value>(shown.right(), shown.bottom(), width, height);
    });
    return QRect(QPoint(int(a.first), int(a.second)), QPoint(int(b.first), int(b.second))).normalized();
}

// The blocks of the picture's MCUs `mcus` that `out` holds with the picture at (x, y) of it, of every `step`-th.
qint64 kept(const Coefficients& in, const Coefficients& out, const QRect& mcus, int x, int y, int step)
{
    qint64 same = 0, seen = 0;
    for (size_t c = 0; c < in.components.size(); ++c) {
        const Component &from = in.components[c], &to = out.components[c];
        // A block of this component covers these pixels: the picture moved by part of one keeps none of them.
        const int blockWidth = DCTSIZE * in.maxH / from.h, blockHeight = DCTSIZE * in.maxV / from.v;
        const bool whole = x % blockWidth == 0 && y % blockHeight == 0;
        for (int by = mcus.top() * from.v; by < (mcus.bottom() + 1) * from.v; ++by)
            for (int bx = mcus.left() * from.h; bx < (mcus.right() + 1) * from.h; ++bx) {
                if (seen++ % step != 0 || !whole)
                    continue;
                const int tx = bx + x / blockWidth, ty = by + y / blockHeight;
                if (tx < to.across && ty < to.down)
                    same += std::equal(from.block(bx, by), from.block(bx, by) + DCTSIZE2, to.block(tx, ty));
            }
    }
    return same;
}

}

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: kept_share IN.jpg OUT.jpg PRESET.frame [ORIENTATION]\n");
        return 2;
    }
    const int orientation = argc > 4 ? std::clamp(std::atoi(argv[4]), 1, 8) : 1;
    const Coefficients in = read(argv[1]), out = read(argv[2]);
    if (in.components.size() != out.components.size()) {
        std::printf("0.000\n");
        return 0;
    }
    const bool across = orientation::transposes(orientation);
    const QSize shown = across ? QSize(in.height, in.width) : QSize(in.width, in.height);
    const bevel::Frame frame = readPreset(QString::fromLocal8Bit(argv[3]), {});
    const bevel::FrameGeometry geometry = frame.geometry(shown);
    const bevel::Sides touched = geometry.touched();
    const QRect picture(int(geometry.picture.left), int(geometry.picture.top), shown.width(), shown.height());
    const QRect untouched = QRect(int(touched.left), int(touched.top),
        int(geometry.width - touched.left - touched.right), int(geometry.height - touched.top - touched.bottom))
                                .intersected(picture)
                                .translated(-picture.left(), -picture.top());
    const QRect stored = storedRect(orientation, untouched, shown.width(), shown.height());
    const int mcuWidth = DCTSIZE * in.maxH, mcuHeight = DCTSIZE * in.maxV;
    const QRect mcus(QPoint((stored.left() + mcuWidth - 1) / mcuWidth, (stored.top() + mcuHeight - 1) / mcuHeight),
        QPoint((stored.right() + 1) / mcuWidth - 1, (stored.bottom() + 1) / mcuHeight - 1));
    if (mcus.isEmpty()) {
        std::printf("100.000\n");
        return 0;
    }
    qint64 blocks = 0;
    for (const Component& component : in.components)
        blocks += qint64(mcus.width()) * component.h * mcus.height() * component.v;
    const QRect place = storedRect(orientation, picture, int(geometry.width), int(geometry.height));
    // Where the picture meets most of a sample of its blocks, then all of them there.
    int bestX = place.left(), bestY = place.top();
    qint64 best = -1;
    for (int y = std::max(0, place.top() - 32); y <= place.top() + 32; ++y)
        for (int x = std::max(0, place.left() - 32); x <= place.left() + 32; ++x) {
            if (x % DCTSIZE != 0 || y % DCTSIZE != 0)
                continue;
            const qint64 met = kept(in, out, mcus, x, y, 61);
            if (met > best) {
                best = met;
                bestX = x;
                bestY = y;
            }
        }
    std::printf("%.3f\n", 100.0 * double(kept(in, out, mcus, bestX, bestY, 1)) / double(blocks));
    return 0;
}
