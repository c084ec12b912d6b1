// The skin as the program carries it: every bitmap of skin.def, packed into the
// executable, loads by its name with exactly the pixels it was drawn with, each decoded
// once per process.
#include "UiDriver.h"

#include <gtest/gtest.h>

#include <afx.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

struct SkinEntry {
    std::string name;
    std::string drawing;  // the BMP file make_skin.py drew (build tree)
};

std::string Unix(const char* path) { return path; }

// The entries of the generated skin.rc: NAME SKINBMP "<dir>/vsk/<name>.vsk"; the drawing of
// each lies beside it as <dir>/bmp/<name>.bmp.
std::vector<SkinEntry> SkinEntries() {
    std::vector<SkinEntry> out;
    std::ifstream rc("Z:" + Unix(VELMORA_SKIN_DIR) + "/skin.rc");
    std::string line;
    while (std::getline(rc, line)) {
        size_t type = line.find(" SKINBMP \"");
        if (type == std::string::npos) continue;
        std::string packed = line.substr(type + 10, line.rfind('"') - type - 10);
        size_t vsk = packed.rfind("/vsk/");
        if (vsk == std::string::npos) continue;
        std::string file = packed.substr(vsk + 5);
        out.push_back({line.substr(0, type),
                       "Z:" + packed.substr(0, vsk) + "/bmp/" + file.substr(0, file.size() - 4) + ".bmp"});
    }
    return out;
}

// A 24-bit BMP file's pixels as 0x00RRGGBB, rows from the top.
bool ReadDrawing(const std::string& path, int& w, int& h, std::vector<unsigned>& px) {
    std::ifstream f(path, std::ios::binary);
    std::vector<unsigned char> d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (d.size() < 54 || d[0] != 'B' || d[1] != 'M') return false;
    auto le32 = [&](size_t at) { return static_cast<int>(d[at] | d[at + 1] << 8 | d[at + 2] << 16 | d[at + 3] << 24); };
    size_t offset = static_cast<size_t>(le32(10));
    w = le32(18);
    int rawH = le32(22);
    h = rawH < 0 ? -rawH : rawH;
    if ((d[28] | d[29] << 8) != 24) return false;
    size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~static_cast<size_t>(3);
    if (d.size() < offset + stride * static_cast<size_t>(h)) return false;
    px.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    for (int y = 0; y < h; ++y) {
        const unsigned char* row = &d[offset + stride * static_cast<size_t>(rawH < 0 ? y : h - 1 - y)];
        for (int x = 0; x < w; ++x)
            px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
                row[x * 3] | row[x * 3 + 1] << 8 | row[x * 3 + 2] << 16;
    }
    return true;
}

// A name that is a number is a numbered resource, loaded by its number.
BOOL Load(CBitmap& bmp, const std::string& name) {
    if (name.find_first_not_of("0123456789") == std::string::npos)
        return bmp.LoadBitmap(static_cast<UINT>(std::stoul(name)));
    std::wstring wide(name.begin(), name.end());
    return bmp.LoadBitmap(wide.c_str());
}

std::vector<unsigned> Pixels(const CBitmap& bmp, int w, int h) {
    return uidriver::BitmapPixels(static_cast<HBITMAP>(bmp.m_hObject), w, h);
}

}  // namespace

TEST(Skin, EveryBitmapLoadsByNameWithThePixelsItWasDrawnWith) {
    std::vector<SkinEntry> entries = SkinEntries();
    ASSERT_GT(entries.size(), 200u) << "skin.rc in " << VELMORA_SKIN_DIR;
    size_t before = AfxSkinImagesDecoded();
    for (const auto& e : entries) {
        SCOPED_TRACE(e.name);
        int w = 0, h = 0;
        std::vector<unsigned> drawn;
        ASSERT_TRUE(ReadDrawing(e.drawing, w, h, drawn)) << e.drawing;
        CBitmap bmp;
        ASSERT_TRUE(Load(bmp, e.name));
        BITMAP info{};
        ASSERT_TRUE(bmp.GetBitmap(&info));
        ASSERT_EQ(info.bmWidth, w);
        ASSERT_EQ(info.bmHeight, h);
        std::vector<unsigned> loaded = Pixels(bmp, w, h);
        ASSERT_EQ(loaded.size(), drawn.size());
        size_t differing = 0;
        for (size_t i = 0; i < drawn.size(); ++i) differing += loaded[i] != drawn[i];
        EXPECT_EQ(differing, 0u);
    }
    EXPECT_EQ(AfxSkinImagesDecoded() - before, entries.size());
    // A second load of every bitmap decodes nothing more.
    for (const auto& e : entries) {
        CBitmap again;
        EXPECT_TRUE(Load(again, e.name)) << e.name;
    }
    EXPECT_EQ(AfxSkinImagesDecoded() - before, entries.size());
}
