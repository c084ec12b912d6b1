// Packed skin bitmaps: decoded once per process into a cache that every CBitmap::LoadBitmap
// of the same name draws from.
#include "afx_state.h"

#include <cwctype>
#include <map>
#include <mutex>

namespace {

constexpr int kMaxSkinSide = 4096;
const wchar_t kSkinResourceType[] = L"SKINBMP";

unsigned Le16(const unsigned char* p) { return p[0] | (p[1] << 8); }

// Every decoded skin bitmap of the process by module and name; a null entry is a name
// that has no packed bitmap (a plain BITMAP resource, or none).
struct SkinCache {
    std::mutex lock;
    std::map<std::pair<HINSTANCE, std::wstring>, std::shared_ptr<const SkinImage>> images;
    size_t decoded = 0;
};

SkinCache& Cache() {
    static SkinCache* cache = new SkinCache();  // kept to the end: bitmaps load until then
    return *cache;
}

std::wstring CacheKey(const wchar_t* name) {
    if (IS_INTRESOURCE(name)) return L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(name));
    std::wstring key = name;
    for (auto& c : key) c = static_cast<wchar_t>(towupper(c));  // resource names ignore case
    return key;
}

std::shared_ptr<const SkinImage> ReadResource(HINSTANCE inst, const wchar_t* name) {
    HRSRC res = ::FindResourceW(inst, name, kSkinResourceType);
    if (!res) return nullptr;
    HGLOBAL data = ::LoadResource(inst, res);
    const void* bytes = data ? ::LockResource(data) : nullptr;
    auto image = std::make_shared<SkinImage>();
    if (!bytes || !AfxDecodeSkinImage(bytes, ::SizeofResource(inst, res), *image)) return nullptr;
    return image;
}

}  // namespace

bool AfxDecodeSkinImage(const void* data, size_t size, SkinImage& out) {
    out = SkinImage();
    const auto* p = static_cast<const unsigned char*>(data);
    if (!p || size < 8 || p[0] != 'V' || p[1] != 'S' || p[2] != 'K' || p[3] != '1') return false;
    int w = static_cast<int>(Le16(p + 4)), h = static_cast<int>(Le16(p + 6));
    if (w < 1 || h < 1 || w > kMaxSkinSide || h > kMaxSkinSide) return false;
    size_t total = static_cast<size_t>(w) * static_cast<size_t>(h);
    std::vector<unsigned> pixels(total);
    size_t at = 8, filled = 0;
    auto pixelAt = [&](size_t i) { return p[i] | (p[i + 1] << 8) | (p[i + 2] << 16); };
    while (at < size) {
        unsigned c = p[at++];
        size_t count = c < 0x80 ? c + 1 : c - 0x7F;
        if (count > total - filled) return false;
        if (c < 0x80) {
            if (size - at < count * 3) return false;
            for (size_t k = 0; k < count; ++k, at += 3) pixels[filled++] = pixelAt(at);
        } else {
            if (size - at < 3) return false;
            unsigned v = pixelAt(at);
            at += 3;
            for (size_t k = 0; k < count; ++k) pixels[filled++] = v;
        }
    }
    if (filled != total) return false;
    out.width = w;
    out.height = h;
    out.pixels = std::move(pixels);
    return true;
}

size_t AfxSkinImagesDecoded() {
    SkinCache& cache = Cache();
    std::lock_guard<std::mutex> g(cache.lock);
    return cache.decoded;
}

namespace afx_detail {

HBITMAP LoadSkinBitmap(HINSTANCE inst, const wchar_t* name, bool* packed) {
    *packed = false;
    SkinCache& cache = Cache();
    std::shared_ptr<const SkinImage> image;
    {
        std::lock_guard<std::mutex> g(cache.lock);
        auto key = std::make_pair(inst, CacheKey(name));
        auto it = cache.images.find(key);
        if (it != cache.images.end()) {
            image = it->second;
        } else {
            // Decoded under the lock: two threads asking for one bitmap decode it once.
            image = ReadResource(inst, name);
            if (image) ++cache.decoded;
            cache.images.emplace(std::move(key), image);
        }
    }
    if (!image) return nullptr;
    *packed = true;
    // A device bitmap of 32 bits per pixel, as a BITMAP resource loads for the screen. The
    // decoded pixels are already in its layout (rows from the top, blue in the low byte),
    // so it is made straight from them, without a screen DC or a conversion at each load.
    return ::CreateBitmap(image->width, image->height, 1, 32, image->pixels.data());
}

}  // namespace afx_detail
