// A picture of the editor panel without a display: every control of the
// layout table built over the background bitmap at given values, drawn by
// the toolkit into a headless framebuffer, and written as a PNG file.
// Used by the tests, by the command-line host's `panel` command and for the
// picture in the README.
#pragma once

#include "editor/picture/panel_scene.h"
#include "toolkit/geometry.h"

#include <cstdint>
#include <vector>

struct PanelImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels; // 0x00RRGGBB, rows top to bottom
    PixelBuffer buffer() { return {pixels.data(), width, height, width}; }
};

// Draws the panel at `values`. Missing bitmap resources leave their parts
// black; the picture is the panel's size at `scale` (1 .. 2: 619 x 206 at 1,
// 1238 x 412 at 2, drawn at that resolution).
PanelImage renderPanel(const PanelValues& values, double scale = 1.0);

// Writes 24-bit RGB PNG; false when the file cannot be written.
bool writePng(const char* path, const PixelBuffer& pixels);

// renderPanel + writePng.
bool writePanelPicture(const char* path, const PanelValues& values, double scale = 1.0);
