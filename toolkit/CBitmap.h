// A 24-bit image held as 32-bit pixels 0x00RRGGBB, top row first. Bitmaps are
// reference counted: whoever creates one holds the first reference; every
// other holder (a control, a frame) takes one with remember() and gives it
// back with forget(); the last forget() deletes the bitmap.
#pragma once

#include "toolkit/geometry.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CBitmap {
  public:
    // Loads bitmap resource `resourceId` of the plug-in module
    // (platform::findResource(gModuleHandle, kResourceBitmap, id)). A missing
    // or unreadable resource gives an empty bitmap (isLoaded() false, 0 x 0).
    explicit CBitmap(int32_t resourceId);
    // A black image of width x height.
    CBitmap(int32_t width, int32_t height);
    // An image from a packed device-independent bitmap (header, optional
    // palette, pixel rows) of `size` bytes; empty when it cannot be read.
    CBitmap(const unsigned char* dib, size_t size);

    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    void remember() { ++referenceCount; }
    void forget() {
        if (--referenceCount == 0)
            delete this;
    }
    int32_t getNbReference() const { return referenceCount; }

    bool isLoaded() const { return width > 0 && height > 0; }
    int32_t getResourceId() const { return resourceId; }
    int32_t getWidth() const { return width; }
    int32_t getHeight() const { return height; }

    // Pixel access (0x00RRGGBB); the buffer's stride is the width.
    PixelBuffer pixels() { return {data.data(), width, height, width}; }
    PixelBuffer pixels() const { return {const_cast<uint32_t*>(data.data()), width, height, width}; }
    uint32_t pixel(int32_t x, int32_t y) const { return data[static_cast<size_t>(y) * width + x]; }
    void setPixel(int32_t x, int32_t y, uint32_t p) { data[static_cast<size_t>(y) * width + x] = p; }

    // Reads a packed DIB into pixels; false (and nothing changed) when the
    // bytes are not a bitmap this toolkit reads: uncompressed 1, 4, 8, 24 or
    // 32 bits per pixel, bottom-up or top-down, every size checked against
    // `size` before it is read.
    static bool decodeDib(const unsigned char* dib, size_t size, int32_t& width, int32_t& height,
                          std::vector<uint32_t>& pixels);
    // The size of bitmap resource `resourceId` as the constructor would load
    // it, read from its header alone (nothing decoded); false when the
    // constructor would give an empty bitmap.
    static bool resourceSize(int32_t resourceId, int32_t& width, int32_t& height);

  protected:
    virtual ~CBitmap() = default;

  private:
    int32_t resourceId = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t referenceCount = 1;
    std::vector<uint32_t> data;
};
