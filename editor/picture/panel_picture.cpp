/*
 * Draws the panel through a temporary scene, copies the pixels out, and encodes them as PNG. The
 * encoder takes a plain pixel buffer, so it depends on neither the scene nor the panel's size.
 */
#include "editor/picture/panel_picture.h"

#include <png.h>

#include <cstdio>
#include <cstring>

PanelImage renderPanel(const PanelValues& values, double scale) {
    PanelScene scene(values, scale);
    scene.frame().draw();
    const PixelBuffer fb = scene.backend().framebuffer();
    PanelImage image;
    image.width = fb.width;
    image.height = fb.height;
    // The copy must happen before the scene is destroyed at return. It reads one unbroken run of
    // pixels, so it relies on rows with no padding between them.
    image.pixels.assign(fb.pixels, fb.pixels + size_t(fb.width) * size_t(fb.height));
    return image;
}

bool writePng(const char* path, const PixelBuffer& pixels) {
    if (path == nullptr || pixels.pixels == nullptr || pixels.width <= 0 || pixels.height <= 0)
        return false;
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row(size_t(pixels.width) * 3);
    bool ok = false;
    // libpng reports an error by jumping back here with a nonzero value, which skips the writing
    // and leaves `ok` false for the cleanup below.
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, png_uint_32(pixels.width), png_uint_32(pixels.height), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int32_t y = 0; y < pixels.height; ++y) {
            const uint32_t* src = pixels.row(y);
            for (int32_t x = 0; x < pixels.width; ++x) {
                // The cast keeps the low eight bits: 0x00123456 is written as 0x12, 0x34, 0x56.
                row[size_t(x) * 3 + 0] = png_byte(src[x] >> 16);
                row[size_t(x) * 3 + 1] = png_byte(src[x] >> 8);
                row[size_t(x) * 3 + 2] = png_byte(src[x]);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    // Closing comes first so it happens on failure too; it also flushes, so a late write error
    // gives false.
    return std::fclose(file) == 0 && ok;
}

bool writePanelPicture(const char* path, const PanelValues& values, double scale) {
    PanelImage image = renderPanel(values, scale);
    return writePng(path, image.buffer());
}
