// The committed panel bitmaps: file format and sizes, frame order of every
// strip, strips that blend into the panel behind them, and regeneration by
// the artwork tool giving the same bytes.
#include "editor/layout.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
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

Bitmap load(int bitmapNumber) {
    return decode(readFile(committedPath(bitmapResourceId(bitmapNumber))));
}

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

} // namespace

// Every bitmap is a plain 24-bit, uncompressed, bottom-up BMP of exactly the
// size the table gives (the loader takes the file minus its 14-byte header
// as the bitmap resource).
TEST(Artwork, CommittedBitmapsHaveTheTableFormat) {
    for (const BitmapInfo& info : kBitmapInfo) {
        SCOPED_TRACE(info.resourceId);
        const std::vector<uint8_t> file = readFile(committedPath(info.resourceId));
        ASSERT_GE(file.size(), 54u);
        const uint32_t rowBytes = (uint32_t(info.width) * 3 + 3) & ~3u;
        EXPECT_EQ(file[0], 'B');
        EXPECT_EQ(file[1], 'M');
        EXPECT_EQ(le32(file, 2), file.size());
        EXPECT_EQ(le32(file, 10), 54u);                   // pixels right after the headers
        EXPECT_EQ(le32(file, 14), 40u);                   // BITMAPINFOHEADER
        EXPECT_EQ(le32(file, 18), uint32_t(info.width));  //
        EXPECT_EQ(le32(file, 22), uint32_t(info.height)); // positive: bottom-up rows
        EXPECT_EQ(le16(file, 26), 1);                     // planes
        EXPECT_EQ(le16(file, 28), 24);                    // bits per pixel
        EXPECT_EQ(le32(file, 30), 0u);                    // no compression
        EXPECT_EQ(le32(file, 46), 0u);                    // no palette
        EXPECT_EQ(file.size(), 54u + rowBytes * info.height);
    }
}

// The library carries each bitmap as the editor loads it: the committed file
// without its 14-byte file header.
TEST(Artwork, EmbeddedBitmapsAreTheCommittedFiles) {
    for (const BitmapInfo& info : kBitmapInfo) {
        const std::vector<uint8_t> file = readFile(committedPath(info.resourceId));
        const platform::ResourceBytes r =
            platform::findResource(gModuleHandle, platform::kResourceBitmap, info.resourceId);
        ASSERT_TRUE(r) << info.resourceId;
        ASSERT_EQ(r.size + 14, file.size()) << info.resourceId;
        EXPECT_TRUE(std::equal(file.begin() + 14, file.end(), r.data)) << info.resourceId;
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
    const Bitmap panel = load(kBitmapBackground);
    for (const ControlDescriptor& d : kControlTable) {
        const bool round = d.kind == kKindKnob || (d.kind == kKindFrameLight) ||
                           (d.kind == kKindPeakLight && d.backgroundBitmap == kBitmapRedLight);
        if (!round)
            continue;
        const Bitmap strip = load(d.backgroundBitmap);
        const int frames = bitmapInfo(d.backgroundBitmap)->frameCount;
        for (int k = 0; k < frames; ++k) {
            const int top = k * d.frameHeight();
            EXPECT_EQ(strip.at(0, top), panel.at(d.x, d.y)) << "tag " << d.tag << " frame " << k;
            EXPECT_EQ(strip.at(d.width - 1, top + d.height - 1), panel.at(d.right() - 1, d.bottom() - 1))
                << "tag " << d.tag << " frame " << k;
        }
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
    for (const BitmapInfo& info : kBitmapInfo) {
        const std::vector<uint8_t> fresh =
            readFile((dir / (std::to_string(info.resourceId) + ".bmp")).string());
        const std::vector<uint8_t> committed = readFile(committedPath(info.resourceId));
        EXPECT_FALSE(fresh.empty()) << info.resourceId;
        EXPECT_TRUE(fresh == committed) << info.resourceId << ".bmp differs from the committed file";
    }
    std::filesystem::remove_all(dir);
#endif
}
