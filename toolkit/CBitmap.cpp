#include "toolkit/CBitmap.h"

#include "platform/platform.h"

#include <atomic>
#include <cstring>
#include <limits>
#include <map>

namespace {

// Assembled byte by byte, so neither the alignment of the pointer nor the byte order of the
// machine matters.
uint32_t readLe32(const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t readLe16(const unsigned char* p) {
    return uint16_t(p[0] | (p[1] << 8));
}

constexpr uint32_t kBiRgb = 0;       // uncompressed
constexpr uint32_t kBiBitfields = 3; // uncompressed with channel masks (32-bit images)
constexpr int32_t kMaxSide = 16384;  // larger images are refused, never allocated

} // namespace

namespace {

// The process's decoded resource images: each resource decoded once while any
// bitmap holds it. Entries are weak, so the last holder's release frees the
// pixels; the lock is taken only when a bitmap takes a resource (a panel
// opening or changing scale), never while drawing or on the audio thread. A
// spin lock on an atomic flag: the Windows builds' thread model has no
// std::mutex, and panels opening on two threads at once are rare.
struct SharedImages {
    std::atomic_flag busy = ATOMIC_FLAG_INIT;
    std::map<int32_t, std::weak_ptr<const CBitmap::Image>> images;
};

class SpinGuard {
  public:
    explicit SpinGuard(std::atomic_flag& f) : flag(f) {
        while (flag.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~SpinGuard() { flag.clear(std::memory_order_release); }
    SpinGuard(const SpinGuard&) = delete;
    SpinGuard& operator=(const SpinGuard&) = delete;

  private:
    std::atomic_flag& flag;
};

// The cache holds only weak references and the images' deleters never touch
// it, so it may go with the module's static objects while bitmaps still hold
// their images; a heap cache that is never freed would be lost memory each
// time a host unloads the module.
SharedImages& sharedImages() {
    static SharedImages cache;
    return cache;
}

std::atomic<size_t> gSharedBytes{0};

std::shared_ptr<const CBitmap::Image> sharedResourceImage(int32_t resourceId) {
    SharedImages& cache = sharedImages();
    SpinGuard guard(cache.busy);
    std::weak_ptr<const CBitmap::Image>& entry = cache.images[resourceId];
    if (std::shared_ptr<const CBitmap::Image> alive = entry.lock())
        return alive;
    const platform::ResourceBytes bytes =
        platform::findResource(gModuleHandle, platform::kResourceBitmap, resourceId);
    auto decoded = std::make_unique<CBitmap::Image>();
    if (!bytes ||
        !CBitmap::decodeDib(bytes.data, bytes.size, decoded->width, decoded->height, decoded->pixels))
        return nullptr;
    const size_t size = decoded->pixels.size() * sizeof(uint32_t);
    gSharedBytes.fetch_add(size);
    std::shared_ptr<const CBitmap::Image> image(decoded.release(), [size](const CBitmap::Image* gone) {
        gSharedBytes.fetch_sub(size);
        delete gone;
    });
    entry = image;
    return image;
}

} // namespace

size_t toolkit::sharedBitmapBytes() {
    return gSharedBytes.load();
}

CBitmap::CBitmap(int32_t resourceId) : resourceId(resourceId) {
    image = sharedResourceImage(resourceId);
    if (image) {
        width = image->width;
        height = image->height;
    }
}

CBitmap::CBitmap(const Resources& r) : resourceId(r.atPanelSize), resourceId2x(r.atTwiceSize) {
    if (!resourceSize(resourceId, width, height))
        width = height = 0;
}

CBitmap::CBitmap(int32_t w, int32_t h) {
    if (w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide) {
        Image own;
        own.width = w;
        own.height = h;
        own.pixels.assign(static_cast<size_t>(w) * h, 0u);
        holdOwn(std::move(own));
    }
}

CBitmap::CBitmap(const unsigned char* dib, size_t size) {
    Image own;
    if (decodeDib(dib, size, own.width, own.height, own.pixels))
        holdOwn(std::move(own));
}

void CBitmap::holdOwn(Image&& decoded) {
    width = decoded.width;
    height = decoded.height;
    image = std::make_shared<Image>(std::move(decoded));
    imageScale = 1;
    ownImage = true;
}

bool CBitmap::useScale(double scale) {
    if (resourceId == 0)
        return isLoaded(); // an image of its own has one resolution
    if (scale > 1.0 && resourceId2x != 0) {
        if (!(image && imageScale == 2)) {
            std::shared_ptr<const Image> big = sharedResourceImage(resourceId2x);
            // Only a picture of exactly twice the size can stand in for this one.
            if (big && big->width == 2 * width && big->height == 2 * height) {
                image = std::move(big);
                imageScale = 2;
                ownImage = false;
            }
        }
        if (image && imageScale == 2)
            return true;
    }
    if (!(image && imageScale == 1)) {
        image = sharedResourceImage(resourceId);
        imageScale = 1;
        ownImage = false;
    }
    return isLoaded();
}

void CBitmap::unload() {
    image.reset();
    ownImage = false;
}

PixelBuffer CBitmap::pixels() const {
    if (!image)
        return {};
    return {const_cast<uint32_t*>(image->pixels.data()), image->width, image->height, image->width};
}

uint32_t CBitmap::pixel(int32_t x, int32_t y) const {
    return image->pixels[static_cast<size_t>(y) * image->width + x];
}

void CBitmap::setPixel(int32_t x, int32_t y, uint32_t p) {
    if (!image)
        return;
    if (!ownImage) {
        image = std::make_shared<Image>(*image);
        ownImage = true;
    }
    // The image was made here, as a non-const object.
    const_cast<Image&>(*image).pixels[static_cast<size_t>(y) * image->width + x] = p;
}

namespace {

// Where the pixels of a packed DIB are and how to read them.
struct DibLayout {
    int32_t width = 0;
    int32_t height = 0;
    bool topDown = false;
    uint16_t bitCount = 0;
    size_t offset = 0;   // first pixel row
    size_t rowBytes = 0; // rows are padded to whole 32-bit words
    // Zeroed, and large enough for any 8-bit index: a pixel that names an entry beyond the colours
    // stored comes out black.
    uint32_t palette[256] = {};
};

// Reads and checks the header (and palette) of a packed DIB: false when the
// bytes are not a bitmap this toolkit reads.
bool readDibLayout(const unsigned char* dib, size_t size, DibLayout& out) {
    // The fixed fields read below all lie within these 40 bytes.
    if (dib == nullptr || size < 40)
        return false;
    const uint32_t headerSize = readLe32(dib);
    if (headerSize < 40 || headerSize > size)
        return false;
    const int32_t w = static_cast<int32_t>(readLe32(dib + 4));
    const int32_t rawHeight = static_cast<int32_t>(readLe32(dib + 8));
    const uint16_t planes = readLe16(dib + 12);
    const uint16_t bitCount = readLe16(dib + 14);
    const uint32_t compression = readLe32(dib + 16);
    uint32_t colorsUsed = readLe32(dib + 32);
    // The smallest int32_t is refused because negating it below would overflow.
    if (planes != 1 || w <= 0 || rawHeight == 0 || rawHeight == std::numeric_limits<int32_t>::min())
        return false;
    // A negative height marks rows stored top first; -240 means 240 rows, top-down.
    const bool topDown = rawHeight < 0;
    const int32_t h = topDown ? -rawHeight : rawHeight;
    if (w > kMaxSide || h > kMaxSide)
        return false;
    if (!(compression == kBiRgb || (compression == kBiBitfields && bitCount == 32)))
        return false;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)
        return false;

    size_t offset = headerSize;
    // Version 3 headers with BI_BITFIELDS carry three masks after the header.
    if (compression == kBiBitfields && headerSize == 40)
        offset += 12;
    if (bitCount <= 8) {
        const uint32_t maxColors = 1u << bitCount;
        // Zero means a full palette: at 4 bits per pixel, 16 entries or 64 bytes.
        if (colorsUsed == 0 || colorsUsed > maxColors)
            colorsUsed = maxColors;
        if (offset + static_cast<size_t>(colorsUsed) * 4 > size)
            return false;
        for (uint32_t i = 0; i < colorsUsed; ++i) {
            const unsigned char* q = dib + offset + i * 4; // blue, green, red, reserved
            out.palette[i] = (uint32_t(q[2]) << 16) | (uint32_t(q[1]) << 8) | q[0];
        }
        offset += static_cast<size_t>(colorsUsed) * 4;
    }
    // Rounds the row up to whole 32-bit words: 5 pixels at 24 bits are 120 bits, giving 4 words or
    // 16 bytes.
    const size_t rowBytes = ((static_cast<size_t>(w) * bitCount + 31) / 32) * 4;
    // The offset is tested first so that size - offset cannot wrap. With both sides capped at
    // kMaxSide the product stays within 2^30, which fits even a 32-bit size_t.
    if (offset > size || rowBytes * static_cast<size_t>(h) > size - offset)
        return false;
    out.width = w;
    out.height = h;
    out.topDown = topDown;
    out.bitCount = bitCount;
    out.offset = offset;
    out.rowBytes = rowBytes;
    return true;
}

} // namespace

bool CBitmap::resourceSize(int32_t resourceId, int32_t& outWidth, int32_t& outHeight) {
    const platform::ResourceBytes bytes =
        platform::findResource(gModuleHandle, platform::kResourceBitmap, resourceId);
    DibLayout layout;
    if (!bytes || !readDibLayout(bytes.data, bytes.size, layout))
        return false;
    outWidth = layout.width;
    outHeight = layout.height;
    return true;
}

bool CBitmap::decodeDib(const unsigned char* dib, size_t size, int32_t& outWidth, int32_t& outHeight,
                        std::vector<uint32_t>& outPixels) {
    DibLayout layout;
    if (!readDibLayout(dib, size, layout))
        return false;
    const int32_t w = layout.width, h = layout.height;
    const bool topDown = layout.topDown;
    const uint16_t bitCount = layout.bitCount;
    const size_t offset = layout.offset, rowBytes = layout.rowBytes;
    const uint32_t* palette = layout.palette;

    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    for (int32_t y = 0; y < h; ++y) {
        // Output is top row first, so a bottom-up image is read from its last stored row: with h =
        // 3, y = 0 takes stored row 2.
        const unsigned char* src = dib + offset + rowBytes * static_cast<size_t>(topDown ? y : h - 1 - y);
        uint32_t* dst = pixels.data() + static_cast<size_t>(y) * w;
        for (int32_t x = 0; x < w; ++x) {
            switch (bitCount) {
            case 24: {
                const unsigned char* q = src + x * 3;
                dst[x] = (uint32_t(q[2]) << 16) | (uint32_t(q[1]) << 8) | q[0];
                break;
            }
            case 32: {
                const unsigned char* q = src + x * 4;
                dst[x] = (uint32_t(q[2]) << 16) | (uint32_t(q[1]) << 8) | q[0];
                break;
            }
            case 8:
                dst[x] = palette[src[x]];
                break;
            case 4:
                // Two pixels share a byte, the left one in the high half: x = 3 reads the low half
                // of byte 1.
                dst[x] = palette[(src[x / 2] >> ((x & 1) ? 0 : 4)) & 0xF];
                break;
            default:
                // Only 1 bit per pixel is left here, leftmost pixel in the highest bit: x = 10
                // reads byte 1 shifted right by 5.
                dst[x] = palette[(src[x / 8] >> (7 - (x & 7))) & 1];
                break;
            }
        }
    }
    outWidth = w;
    outHeight = h;
    outPixels = std::move(pixels);
    return true;
}
