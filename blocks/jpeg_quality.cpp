/*
 * Reads a JPEG's header and matches its quantization tables against reference figures for the
 * qualities 1 to 100. The figures fall as quality rises, so the search walks up from quality 1 and
 * stops at the first entry the file's own two figures are not both below. Nothing is decoded, and
 * a failure of any step comes back as -1.
 */
#include "blocks/jpeg_quality.h"

#include "blocks/jpeg_objects.h"

namespace blocks {

namespace {

    // For each quality from 1 up: the sum of two of each table's divisors, and of all of them, that IJG's scaled
    // tables give, for a colour file (a luminance and a chrominance table) and a grey one.
    constexpr int ColourHash[101] = { 1020, 1015, 932, 848, 780, 735, 702, 679, 660, 645, 632, 623, 613, 607, 600, 594,
        589, 585, 581, 571, 555, 542, 529, 514, 494, 474, 457, 439, 424, 410, 397, 386, 373, 364, 351, 341, 334, 324,
        317, 309, 299, 294, 287, 279, 274, 267, 262, 257, 251, 247, 243, 237, 232, 227, 222, 217, 213, 207, 202, 198,
        192, 188, 183, 177, 173, 168, 163, 157, 153, 148, 143, 139, 132, 128, 125, 119, 115, 108, 104, 99, 94, 90, 84,
        79, 74, 70, 64, 59, 55, 49, 45, 40, 34, 30, 25, 20, 15, 11, 6, 4, 0 };
    // Index i stands for quality i + 1. The first entry is 128 divisors at the cap of 255 (32640),
    // the hundredth 128 divisors of 1; the closing 0 is not reached by the search.
    constexpr int ColourSums[101] = { 32640, 32635, 32266, 31495, 30665, 29804, 29146, 28599, 28104, 27670, 27225,
        26725, 26210, 25716, 25240, 24789, 24373, 23946, 23572, 22846, 21801, 20842, 19949, 19121, 18386, 17651, 16998,
        16349, 15800, 15247, 14783, 14321, 13859, 13535, 13081, 12702, 12423, 12056, 11779, 11513, 11135, 10955, 10676,
        10392, 10208, 9928, 9747, 9564, 9369, 9193, 9017, 8822, 8639, 8458, 8270, 8084, 7896, 7710, 7527, 7347, 7156,
        6977, 6788, 6607, 6422, 6236, 6054, 5867, 5684, 5495, 5305, 5128, 4945, 4751, 4638, 4442, 4248, 4065, 3888,
        3698, 3509, 3326, 3139, 2957, 2775, 2586, 2405, 2216, 2037, 1846, 1666, 1483, 1297, 1109, 927, 735, 554, 375,
        201, 128, 0 };
    constexpr int GreyHash[101] = { 510, 505, 422, 380, 355, 338, 326, 318, 311, 305, 300, 297, 293, 291, 288, 286, 284,
        283, 281, 280, 279, 278, 277, 273, 262, 251, 243, 233, 225, 218, 211, 205, 198, 193, 186, 181, 177, 172, 168,
        164, 158, 156, 152, 148, 145, 142, 139, 136, 133, 131, 129, 126, 123, 120, 118, 115, 113, 110, 107, 105, 102,
        100, 97, 94, 92, 89, 87, 83, 81, 79, 76, 74, 70, 68, 66, 63, 61, 57, 55, 52, 50, 48, 44, 42, 39, 37, 34, 31, 29,
        26, 24, 21, 18, 16, 13, 11, 8, 6, 3, 2, 0 };
    constexpr int GreySums[101] = { 16320, 16315, 15946, 15277, 14655, 14073, 13623, 13230, 12859, 12560, 12240, 11861,
        11456, 11081, 10714, 10360, 10027, 9679, 9368, 9056, 8680, 8331, 7995, 7668, 7376, 7084, 6823, 6562, 6345, 6125,
        5939, 5756, 5571, 5421, 5240, 5086, 4976, 4829, 4719, 4616, 4463, 4393, 4280, 4166, 4092, 3980, 3909, 3835,
        3755, 3688, 3621, 3541, 3467, 3396, 3323, 3247, 3170, 3096, 3021, 2952, 2874, 2804, 2727, 2657, 2583, 2509,
        2437, 2362, 2290, 2211, 2136, 2068, 1996, 1915, 1858, 1773, 1692, 1620, 1552, 1477, 1398, 1326, 1251, 1179,
        1109, 1031, 961, 884, 814, 736, 667, 592, 518, 441, 369, 292, 221, 151, 86, 64, 0 };

    // The first quality whose tables are no finer than the file's; past the middle of the scale the nearest.
    int qualityOf(const jpeg_decompress_struct& info)
    {
        // Slots that no table was defined for are null. Without table 0 there is nothing to
        // compare.
        const JQUANT_TBL* const* tables = info.quant_tbl_ptrs;
        if (!tables[0])
            return -1;
        long sum = 0;
        for (int table = 0; table < NUM_QUANT_TBLS; ++table)
            if (tables[table])
                for (int i = 0; i < DCTSIZE2; ++i)
                    sum += tables[table]->quantval[i];
        // Decided by the second table, not by the number of components: a colour file whose
        // components share table 0 is looked up as grey.
        const bool colour = tables[1] != nullptr;
        // The positions must be those the hash arrays were built from. At quality 50 the standard
        // tables give 10 + 121 = 131 for grey, and 17 + 99 more, 247, for colour.
        const long value = tables[0]->quantval[2] + tables[0]->quantval[53]
            + (colour ? tables[1]->quantval[0] + tables[1]->quantval[DCTSIZE2 - 1] : 0);
        const int* hash = colour ? ColourHash : GreyHash;
        const int* sums = colour ? ColourSums : GreySums;
        for (int i = 0; i < 100; ++i) {
            // Both figures below the entry mean finer tables than this quality's, so a higher one
            // is tried.
            if (value < hash[i] && sum < sums[i])
                continue;
            // Grey figures 131 and 3688 equal entry 49 and give 50. With 127 and 3650 the search
            // stops at entry 50 (129, 3621), where only one figure fits, and still gives 51.
            if ((value <= hash[i] && sum <= sums[i]) || i >= 50)
                return i + 1;
            // Up to quality 50 one figure above its entry means tables unlike the standard ones:
            // 129 and 3700 stop at entry 49 and give -1.
            break;
        }
        return -1;
    }

}

int estimatedQuality(const QString& path)
{
    Decompressor input;
    if (!input.openFile(path))
        return -1;
    try {
        // TRUE makes a stream holding only tables an error. Reading stops at the first scan, so
        // tables defined after that are not seen.
        jpeg_read_header(&input.info, TRUE);
        return qualityOf(input.info);
    } catch (const JpegFailure&) {
        return -1;
    }
}

}
