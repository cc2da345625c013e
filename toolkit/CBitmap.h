// A 24-bit image held as 32-bit pixels 0x00RRGGBB, top row first. Bitmaps are
// reference counted: whoever creates one holds the first reference; every
// other holder (a control, a frame) takes one with remember() and gives it
// back with forget(); the last forget() deletes the bitmap.
//
// A bitmap made from a resource does not own its pixels: the decoded image
// is immutable and shared by every bitmap of the process that shows the same
// resource (every open panel of every plug-in instance), and freed when the
// last of them lets it go. A panel bitmap can also name the same picture
// drawn at twice the resolution; it then holds whichever image the scale it
// is drawn at needs (useScale), and nothing while its panel is closed
// (unload). getWidth and getHeight are always the panel-size picture's.
#pragma once

#include "toolkit/geometry.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace toolkit {

// Bytes of decoded resource images alive in this process now, all bitmaps
// together (each shared image counted once).
size_t sharedBitmapBytes();

} // namespace toolkit

class CBitmap {
  public:
    // Loads bitmap resource `resourceId` of the plug-in module
    // (platform::findResource(gModuleHandle, kResourceBitmap, id)), or shares
    // it with the bitmaps of the process that have it already. A missing or
    // unreadable resource gives an empty bitmap (isLoaded() false, 0 x 0).
    explicit CBitmap(int32_t resourceId);
    // A panel bitmap: resource `atPanelSize` and `atTwiceSize` (0: none), the
    // same picture at twice the resolution. Its size is read from the
    // header; nothing is decoded until useScale().
    struct Resources {
        int32_t atPanelSize = 0;
        int32_t atTwiceSize = 0;
    };
    explicit CBitmap(const Resources& resources);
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

    // An image is held (and can be drawn).
    bool isLoaded() const { return image != nullptr; }
    int32_t getResourceId() const { return resourceId; }
    // The panel-size picture's size, known also while no image is held.
    int32_t getWidth() const { return width; }
    int32_t getHeight() const { return height; }

    // Holds the image for drawing at `scale` device pixels per panel pixel:
    // the one at twice the resolution for any scale above 1 when there is
    // one, else the panel-size one; the image held before is given back.
    // Answers whether an image is held.
    bool useScale(double scale);
    // Gives back the held image (freed when no other bitmap holds it).
    void unload();
    // Image pixels per panel pixel of the held image: 1 or 2 (0: none held).
    int32_t getImageScale() const { return image ? imageScale : 0; }

    // The held image's pixels (0x00RRGGBB), read only; its size is the
    // panel-size picture's times getImageScale(); the stride is its width.
    PixelBuffer pixels() const;
    uint32_t pixel(int32_t x, int32_t y) const;
    // Writes one pixel of the held image; a shared image is copied first, so
    // no other bitmap sees the change.
    void setPixel(int32_t x, int32_t y, uint32_t p);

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

  public:
    struct Image {
        int32_t width = 0;
        int32_t height = 0;
        std::vector<uint32_t> pixels;
    };

  private:
    void holdOwn(Image&& decoded);

    int32_t resourceId = 0;
    int32_t resourceId2x = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t referenceCount = 1;
    int32_t imageScale = 1;
    std::shared_ptr<const Image> image;
    bool ownImage = false; // made by this bitmap alone (writable without a copy)
};
