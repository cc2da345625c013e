// The panel picture: all 82 controls over the background at given values,
// written as a PNG and read back.
#include "editor/layout.h"
#include "editor/picture/panel_picture.h"
#include "toolkit/CBitmap.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Pixels of a PNG file as 0x00RRGGBB, or empty.
std::vector<uint32_t> readPng(const std::string& path, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint32_t> out;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return out;
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr))
        return out;
    width = int(image.width);
    height = int(image.height);
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        out.push_back((uint32_t(rgb[i]) << 16) | (uint32_t(rgb[i + 1]) << 8) | rgb[i + 2]);
    return out;
}

struct Resource {
    CBitmap* b;
    explicit Resource(int id) : b(new CBitmap(id)) {}
    ~Resource() { b->forget(); }
};

TEST(PanelPicture, DrawsEveryControlOverTheBackgroundAtTheGivenValues) {
    PanelValues values = defaultPanelValues();
    values.parameters[kGateOn] = 1.0f;
    values.parameters[kGateThreshold] = 0.5f; // knob of row 1 shows frame 15
    values.meters[0] = 0.25f;                 // input meter: lowest 34 rows lit
    PanelImage image = renderPanel(values);
    ASSERT_EQ(image.width, kPanelWidth);
    ASSERT_EQ(image.height, kPanelHeight);

    Resource background(101), knob(102), meterLit(110), meterUnlit(109), button(105);
    if (!background.b->isLoaded() || !knob.b->isLoaded())
        GTEST_SKIP() << "the panel bitmaps are not built in";
    auto at = [&](int x, int y) { return image.pixels[size_t(y) * kPanelWidth + x]; };
    // Away from every control the background shows through.
    EXPECT_EQ(at(300, 1), background.b->pixel(300, 1));
    // The threshold knob (row 1 at 34, 37) shows strip frame 15.
    for (int y = 0; y < 19; ++y)
        for (int x = 0; x < 19; ++x)
            ASSERT_EQ(at(34 + x, 37 + y), knob.b->pixel(x, 15 * 19 + y)) << x << "," << y;
    // The gate button (row 0 at 74, 2) is on.
    EXPECT_EQ(at(74 + 4, 2 + 4), button.b->pixel(4, 9 + 4));
    // The input meter (row 65 at 7, 62): unlit above row 102, lit below.
    EXPECT_EQ(at(7 + 4, 62 + 101), meterUnlit.b->pixel(4, 101));
    EXPECT_EQ(at(7 + 4, 62 + 102), meterLit.b->pixel(4, 102));
    // The threshold display (row 2 at 54, 40) has its own background colour.
    EXPECT_EQ(at(54, 40), 0x9494ADu);
}

TEST(PanelPicture, WritesAPngThatReadsBackPixelForPixel) {
    const PanelValues values = defaultPanelValues();
    EXPECT_EQ(values.meters[6], 1.0f);  // -7 starts full
    EXPECT_EQ(values.meters[16], 0.5f); // -17 at the centre
    const std::string path =
        (std::filesystem::temp_directory_path() / ("ve_panel_" + std::to_string(::getpid()) + ".png"))
            .string();
    ASSERT_TRUE(writePanelPicture(path.c_str(), values));
    int w = 0, h = 0;
    const std::vector<uint32_t> read = readPng(path, w, h);
    std::filesystem::remove(path);
    ASSERT_EQ(w, kPanelWidth);
    ASSERT_EQ(h, kPanelHeight);
    EXPECT_EQ(read, renderPanel(values).pixels);
    EXPECT_FALSE(writePanelPicture("/nonexistent-dir/panel.png", values));
}

} // namespace
