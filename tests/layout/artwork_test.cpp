// The committed panel bitmaps, at panel size and at twice the resolution:
// file format and sizes, frame order of every strip, strips that blend into
// the panel behind them, the large set against the small one, and
// regeneration by the artwork tool giving the same bytes.
#include "editor/layout.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at) {
    return uint16_t(b[at] | (b[at + 1] << 8));
}

struct Pixel {
    int r, g, b;
    int sum() const { return r + g + b; }
    bool operator==(const Pixel&) const = default;
};

// A decoded 24-bit bottom-up BMP, top row first.
struct Bitmap {
    int width = 0, height = 0;
    std::vector<Pixel> pixels;
    const Pixel& at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

std::string committedPath(int resourceId) {
    return std::string(VE_SOURCE_DIR) + "/resources/bitmaps/" + std::to_string(resourceId) + ".bmp";
}

Bitmap decode(const std::vector<uint8_t>& file) {
    Bitmap bmp;
    bmp.width = static_cast<int>(le32(file, 18));
    bmp.height = static_cast<int>(le32(file, 22));
    const size_t rowBytes = (static_cast<size_t>(bmp.width) * 3 + 3) & ~size_t(3);
    const size_t offset = le32(file, 10);
    bmp.pixels.resize(static_cast<size_t>(bmp.width) * bmp.height);
    for (int y = 0; y < bmp.height; ++y)
        for (int x = 0; x < bmp.width; ++x) {
            const size_t at = offset + rowBytes * (bmp.height - 1 - y) + 3 * x;
            bmp.pixels[static_cast<size_t>(y) * bmp.width + x] = {file[at + 2], file[at + 1], file[at]};
        }
    return bmp;
}

Bitmap load(int bitmapNumber, int scale = 1) {
    return decode(readFile(committedPath(bitmapResourceId(bitmapNumber, scale))));
}

constexpr int kScales[] = {1, 2};

// Sum of all channels over one frame of a strip: its overall brightness.
// Channel sums over one frame, to tell its hue.
Pixel frameChannels(const Bitmap& strip, int frame, int frameHeight) {
    Pixel total{0, 0, 0};
    for (int y = frame * frameHeight; y < (frame + 1) * frameHeight; ++y)
        for (int x = 0; x < strip.width; ++x) {
            total.r += strip.at(x, y).r;
            total.g += strip.at(x, y).g;
            total.b += strip.at(x, y).b;
        }
    return total;
}

long frameBrightness(const Bitmap& strip, int frame, int frameHeight) {
    long total = 0;
    for (int y = frame * frameHeight; y < (frame + 1) * frameHeight; ++y)
        for (int x = 0; x < strip.width; ++x)
            total += strip.at(x, y).sum();
    return total;
}

// The 2 x 2 block average: a picture at half the resolution.
Bitmap halve(const Bitmap& big) {
    Bitmap small;
    small.width = big.width / 2;
    small.height = big.height / 2;
    small.pixels.resize(static_cast<size_t>(small.width) * small.height);
    for (int y = 0; y < small.height; ++y)
        for (int x = 0; x < small.width; ++x) {
            Pixel sum{0, 0, 0};
            for (const Pixel& p : {big.at(2 * x, 2 * y), big.at(2 * x + 1, 2 * y), big.at(2 * x, 2 * y + 1),
                                   big.at(2 * x + 1, 2 * y + 1)})
                sum = {sum.r + p.r, sum.g + p.g, sum.b + p.b};
            small.pixels[static_cast<size_t>(y) * small.width + x] = {(sum.r + 2) / 4, (sum.g + 2) / 4,
                                                                      (sum.b + 2) / 4};
        }
    return small;
}

// Enlargements of a panel-sized picture to twice its size: every pixel
// doubled, and bilinear smoothing (pixel centres interpolated).
Bitmap doubleNearest(const Bitmap& small) {
    Bitmap big;
    big.width = 2 * small.width;
    big.height = 2 * small.height;
    big.pixels.resize(static_cast<size_t>(big.width) * big.height);
    for (int y = 0; y < big.height; ++y)
        for (int x = 0; x < big.width; ++x)
            big.pixels[static_cast<size_t>(y) * big.width + x] = small.at(x / 2, y / 2);
    return big;
}

Bitmap doubleSmooth(const Bitmap& small) {
    Bitmap big = doubleNearest(small);
    auto clampAt = [&](int x, int y) {
        return small.at(std::clamp(x, 0, small.width - 1), std::clamp(y, 0, small.height - 1));
    };
    for (int y = 0; y < big.height; ++y)
        for (int x = 0; x < big.width; ++x) {
            // Centre of big pixel x is at small coordinate (x + 0.5) / 2 - 0.5: a quarter
            // of the way from the nearest small pixel centre towards its neighbour.
            const int sx = x / 2, sy = y / 2, nx = sx + (x % 2 ? 1 : -1), ny = sy + (y % 2 ? 1 : -1);
            const Pixel a = clampAt(sx, sy), b = clampAt(nx, sy), c = clampAt(sx, ny), d = clampAt(nx, ny);
            auto mixed = [](int a, int b, int c, int d) { return (9 * a + 3 * b + 3 * c + d + 8) / 16; };
            big.pixels[static_cast<size_t>(y) * big.width + x] = {
                mixed(a.r, b.r, c.r, d.r), mixed(a.g, b.g, c.g, d.g), mixed(a.b, b.b, c.b, d.b)};
        }
    return big;
}

struct Detail {
    // Mean absolute difference of a pixel from its 2 x 2 block's mean, per channel.
    double insideBlocks;
    // The sum of squared differences between neighbouring pixels, over the
    // same sum of the panel-sized picture: about 2 for a drawing with edges
    // one pixel wide at both sizes, below 1 for a smoothed enlargement.
    double edgeEnergy;
};

double neighbourEnergy(const Bitmap& b) {
    double e = 0;
    auto d2 = [](const Pixel& p, const Pixel& q) {
        return double((p.r - q.r) * (p.r - q.r) + (p.g - q.g) * (p.g - q.g) + (p.b - q.b) * (p.b - q.b));
    };
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            if (x + 1 < b.width)
                e += d2(b.at(x, y), b.at(x + 1, y));
            if (y + 1 < b.height)
                e += d2(b.at(x, y), b.at(x, y + 1));
        }
    return e;
}

Detail detailOf(const Bitmap& big, const Bitmap& small) {
    double inside = 0;
    for (int y = 0; y + 1 < big.height; y += 2)
        for (int x = 0; x + 1 < big.width; x += 2) {
            const Pixel q[4] = {big.at(x, y), big.at(x + 1, y), big.at(x, y + 1), big.at(x + 1, y + 1)};
            const double mr = (q[0].r + q[1].r + q[2].r + q[3].r) / 4.0,
                         mg = (q[0].g + q[1].g + q[2].g + q[3].g) / 4.0,
                         mb = (q[0].b + q[1].b + q[2].b + q[3].b) / 4.0;
            for (const Pixel& p : q)
                inside += std::fabs(p.r - mr) + std::fabs(p.g - mg) + std::fabs(p.b - mb);
        }
    return {inside / (3.0 * big.pixels.size()), neighbourEnergy(big) / neighbourEnergy(small)};
}

} // namespace

// Every bitmap is a plain 24-bit, uncompressed, bottom-up BMP of exactly the
// size the table gives (the loader takes the file minus its 14-byte header
// as the bitmap resource).
// The set at scale 2 has each side twice as long.
TEST(Artwork, CommittedBitmapsHaveTheTableFormat) {
    for (int scale : kScales)
        for (const BitmapInfo& info : kBitmapInfo) {
            const int id = bitmapResourceId(int(&info - kBitmapInfo) + 1, scale);
            SCOPED_TRACE(id);
            const std::vector<uint8_t> file = readFile(committedPath(id));
            ASSERT_GE(file.size(), 54u);
            const int32_t width = info.width * scale, height = info.height * scale;
            const uint32_t rowBytes = (uint32_t(width) * 3 + 3) & ~3u;
            EXPECT_EQ(file[0], 'B');
            EXPECT_EQ(file[1], 'M');
            EXPECT_EQ(le32(file, 2), file.size());
            EXPECT_EQ(le32(file, 10), 54u);              // pixels right after the headers
            EXPECT_EQ(le32(file, 14), 40u);              // BITMAPINFOHEADER
            EXPECT_EQ(le32(file, 18), uint32_t(width));  //
            EXPECT_EQ(le32(file, 22), uint32_t(height)); // positive: bottom-up rows
            EXPECT_EQ(le16(file, 26), 1);                // planes
            EXPECT_EQ(le16(file, 28), 24);               // bits per pixel
            EXPECT_EQ(le32(file, 30), 0u);               // no compression
            EXPECT_EQ(le32(file, 46), 0u);               // no palette
            EXPECT_EQ(file.size(), 54u + rowBytes * height);
        }
}

// The library carries each bitmap as the editor loads it: the committed file
// without its 14-byte file header.
TEST(Artwork, EmbeddedBitmapsAreTheCommittedFiles) {
    for (int scale : kScales)
        for (int n = 1; n <= kBitmapCount; ++n) {
            const int id = bitmapResourceId(n, scale);
            const std::vector<uint8_t> file = readFile(committedPath(id));
            const platform::ResourceBytes r =
                platform::findResource(gModuleHandle, platform::kResourceBitmap, id);
            ASSERT_TRUE(r) << id;
            ASSERT_EQ(r.size + 14, file.size()) << id;
            EXPECT_TRUE(std::equal(file.begin() + 14, file.end(), r.data)) << id;
        }
}

// Strips hold their frames top to bottom in the order the controls pick them.
TEST(Artwork, LightsButtonsAndMetersGetBrighterFrameByFrame) {
    // The red strips run from dark to bright, red dominant.
    for (int number : {kBitmapRedLight, kBitmapWideRedLight}) {
        const Bitmap strip = load(number);
        const BitmapInfo& info = *bitmapInfo(number);
        for (int k = 1; k < info.frameCount; ++k)
            EXPECT_GT(frameBrightness(strip, k, info.frameHeight),
                      frameBrightness(strip, k - 1, info.frameHeight))
                << "bitmap " << info.resourceId << " frame " << k;
        // What lights up from the darkest to the brightest frame is red.
        const Pixel dark = frameChannels(strip, 0, info.frameHeight);
        const Pixel bright = frameChannels(strip, 12, info.frameHeight);
        EXPECT_GT(bright.r - dark.r, 2 * (bright.g - dark.g));
        EXPECT_GT(bright.r - dark.r, 2 * (bright.b - dark.b));
    }
    // Green light, buttons: off frame first, then on.
    for (int number : {kBitmapGreenLight, kBitmapButton, kBitmapInputButton}) {
        const Bitmap strip = load(number);
        const BitmapInfo& info = *bitmapInfo(number);
        EXPECT_GT(frameBrightness(strip, 1, info.frameHeight),
                  frameBrightness(strip, 0, info.frameHeight) + 500)
            << info.resourceId;
    }
    const Bitmap green = load(kBitmapGreenLight);
    const Pixel off = frameChannels(green, 0, 9), on = frameChannels(green, 1, 9);
    EXPECT_GT(on.g - off.g, on.r - off.r);
    EXPECT_GT(on.g - off.g, on.b - off.b);
    // Lit meters are brighter than unlit ones wherever they differ, never darker.
    for (auto [unlit, lit] :
         {std::pair{kBitmapMeterUnlit, kBitmapMeterLit}, {kBitmapBarUnlit, kBitmapBarLit}}) {
        const Bitmap dark = load(unlit), bright = load(lit);
        int brighter = 0;
        for (size_t i = 0; i < dark.pixels.size(); ++i) {
            EXPECT_GE(bright.pixels[i].sum(), dark.pixels[i].sum());
            brighter += bright.pixels[i].sum() > dark.pixels[i].sum() + 100;
        }
        EXPECT_GT(brighter, static_cast<int>(dark.pixels.size()) / 3) << bitmapResourceId(lit);
    }
}

// The knob's pointer (its near-white pixels) sweeps clockwise from -150 to
// 150 degrees, 10 degrees per frame, straight up in frame 15.
TEST(Artwork, KnobPointerSweepsTheFullRange) {
    const Bitmap strip = load(kBitmapKnob);
    for (int k = 0; k < 31; ++k) {
        double sx = 0, sy = 0;
        int count = 0;
        for (int y = 0; y < 19; ++y)
            for (int x = 0; x < 19; ++x) {
                const Pixel& p = strip.at(x, k * 19 + y);
                if (p.r > 230 && p.g > 230 && p.b > 230) {
                    sx += x + 0.5 - 9.5;
                    sy += y + 0.5 - 9.5;
                    ++count;
                }
            }
        ASSERT_GT(count, 2) << "frame " << k;
        const double angle = std::atan2(sx, -sy) * 180.0 / 3.14159265358979;
        EXPECT_NEAR(angle, -150.0 + 10.0 * k, 6.0) << "frame " << k;
    }
}

// Frame k of the mode switch shows its handle in the k-th ten-pixel zone from
// the bottom: the zone a click there selects.
TEST(Artwork, SwitchHandleFollowsThePosition) {
    const Bitmap strip = load(kBitmapModeSwitch);
    for (int k = 0; k < 4; ++k) {
        int brightestRow = -1;
        long best = -1;
        for (int y = 0; y < 40; ++y) {
            long row = 0;
            for (int x = 0; x < 9; ++x)
                row += strip.at(x, k * 40 + y).sum();
            if (row > best) {
                best = row;
                brightestRow = y;
            }
        }
        EXPECT_GE(brightestRow, 40 - 10 * (k + 1)) << k;
        EXPECT_LT(brightestRow, 40 - 10 * k) << k;
    }
}

// A knob or a round light is copied opaquely over the background, so its
// corners must be the colour of the panel under it; otherwise every knob and
// light would sit in a visible square.
TEST(Artwork, RoundStripsBlendIntoThePanel) {
    for (int s : kScales) {
        const Bitmap panel = load(kBitmapBackground, s);
        for (const ControlDescriptor& d : kControlTable) {
            const bool round = d.kind == kKindKnob || (d.kind == kKindFrameLight) ||
                               (d.kind == kKindPeakLight && d.backgroundBitmap == kBitmapRedLight);
            if (!round)
                continue;
            const Bitmap strip = load(d.backgroundBitmap, s);
            const int frames = bitmapInfo(d.backgroundBitmap)->frameCount;
            for (int k = 0; k < frames; ++k) {
                const int top = k * d.frameHeight() * s;
                EXPECT_EQ(strip.at(0, top), panel.at(d.x * s, d.y * s))
                    << "scale " << s << " tag " << d.tag << " frame " << k;
                EXPECT_EQ(strip.at(d.width * s - 1, top + d.height * s - 1),
                          panel.at(d.right() * s - 1, d.bottom() * s - 1))
                    << "scale " << s << " tag " << d.tag << " frame " << k;
            }
        }
    }
}

// The set at scale 2 against the panel-sized one. Reduced 2:1 (each 2 x 2
// block averaged) it is the same picture: the same geometry, text and
// frames, on average within 8 of 255 per channel in every bitmap.
TEST(Artwork, TwiceSizeSetReducedIsThePanelSizedSet) {
    for (int n = 1; n <= kBitmapCount; ++n) {
        const Bitmap one = load(n, 1), two = load(n, 2);
        ASSERT_EQ(two.width, 2 * one.width) << n;
        ASSERT_EQ(two.height, 2 * one.height) << n;
        const Bitmap reduced = halve(two);
        double total = 0;
        for (size_t i = 0; i < one.pixels.size(); ++i)
            total += std::abs(reduced.pixels[i].r - one.pixels[i].r) +
                     std::abs(reduced.pixels[i].g - one.pixels[i].g) +
                     std::abs(reduced.pixels[i].b - one.pixels[i].b);
        const double mean = total / (3.0 * one.pixels.size());
        EXPECT_LE(mean, 8.0) << "bitmap " << bitmapResourceId(n, 2);
        std::printf("bitmap %d reduced 2:1 vs %d: mean difference %.2f / 255\n", bitmapResourceId(n, 2),
                    bitmapResourceId(n, 1), mean);
    }
}

// ... and it is drawn at that resolution, not enlarged from the small one:
// a pixel-doubled enlargement has no detail inside its 2 x 2 blocks, and a
// smoothed one spreads each edge over two pixels, halving the contrast
// between neighbours. The drawing has both the detail inside the blocks and
// edges as steep as at panel size. Both enlargements of the panel-sized
// picture are measured too, so the figures are known to tell them apart.
TEST(Artwork, TwiceSizeSetHasTheDetailOfItsOwnResolution) {
    for (int n : {kBitmapBackground, kBitmapKnob, kBitmapModeSwitch, kBitmapWideRedLight}) {
        SCOPED_TRACE(bitmapResourceId(n, 2));
        const Bitmap one = load(n, 1), two = load(n, 2);
        const Detail drawn = detailOf(two, one), doubled = detailOf(doubleNearest(one), one),
                     smoothed = detailOf(doubleSmooth(one), one);
        EXPECT_GT(drawn.insideBlocks, 0.5) << "no detail inside 2 x 2 blocks";
        EXPECT_GT(drawn.edgeEnergy, 1.3) << "edges softer than at panel size";
        EXPECT_LT(doubled.insideBlocks, 0.01);
        EXPECT_LT(smoothed.edgeEnergy, 1.0);
        std::printf("bitmap %d: inside blocks %.2f (doubled %.2f, smoothed %.2f), edge energy %.2f "
                    "(doubled %.2f, smoothed %.2f)\n",
                    bitmapResourceId(n, 2), drawn.insideBlocks, doubled.insideBlocks, smoothed.insideBlocks,
                    drawn.edgeEnergy, doubled.edgeEnergy, smoothed.edgeEnergy);
    }
}

// Running the artwork tool again gives the committed files byte for byte.
TEST(Artwork, RegeneratingGivesTheCommittedBytes) {
#ifndef VE_ARTWORK_TOOL
    GTEST_SKIP() << "the artwork tool is not built here (needs FreeType and Liberation Sans)";
#else
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("ve-artwork-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string command = std::string("\"") + VE_ARTWORK_TOOL + "\" \"" + dir.string() + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (int scale : kScales)
        for (int n = 1; n <= kBitmapCount; ++n) {
            const int id = bitmapResourceId(n, scale);
            const std::vector<uint8_t> fresh = readFile((dir / (std::to_string(id) + ".bmp")).string());
            const std::vector<uint8_t> committed = readFile(committedPath(id));
            EXPECT_FALSE(fresh.empty()) << id;
            EXPECT_TRUE(fresh == committed) << id << ".bmp differs from the committed file";
        }
    std::filesystem::remove_all(dir);
#endif
}
