// Draws the program's icon and picture and writes them into a folder:
//   quendra.ico      the icon, 32 x 32 and 16 x 16 pixels, 16 colours
//   quendra-32.png   the same two images for the desktop's icon theme
//   quendra-16.png
//   quendra-192.png  the icon at the sizes an installed web app asks for
//   quendra-512.png
//   quendra.gif      the picture: GIF89a, 52 x 49, 256-entry colour table,
//                    entry 0 transparent
//   quendra.bmp      the same picture as an 8-bit Windows bitmap with the
//                    same colour table, for the Win32 window (USER and GDI
//                    load no GIF); the window paints entry 0 in its own
//                    background colour
// Everything is computed from the code below, so the files come out
// byte for byte the same on every run.
//
// Usage: quendra_draw_assets OUTPUT_DIRECTORY

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Rgb {
    std::uint8_t r, g, b;
};

// An image of palette indices.
struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    IndexedImage(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w * h), 0) {}
    std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
    void set(int x, int y, std::uint8_t index) {
        if (x >= 0 && y >= 0 && x < width && y < height) {
            pixels[static_cast<std::size_t>(y * width + x)] = index;
        }
    }
};

// ---- byte helpers ---------------------------------------------------------

void putLe16(Bytes& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void putLe32(Bytes& out, std::uint32_t value) {
    putLe16(out, value & 0xFFFF);
    putLe16(out, value >> 16);
}

void putBe32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
    }
}

void append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}

void append(Bytes& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

// ---- the icon -------------------------------------------------------------

// The sixteen colours of the icon. Index 0 stands for "transparent" in the
// PNG files; in the ICO file the mask makes those pixels transparent.
enum IconColour : std::uint8_t {
    kClear = 0,
    kYellow,
    kOlive,
    kDarkArrow,
    kWhite,
    kLightYellow,
    kGray,
    kSilver,
    kMaroon,
    kRed,
    kGreen,
    kLime,
    kNavy,
    kBlue,
    kTeal,
    kAqua
};

const std::array<Rgb, 16> kIconPalette = {{
    {0, 0, 0},
    {255, 255, 0},
    {128, 128, 0},
    {0, 0, 0},
    {255, 255, 255},
    {255, 255, 160},
    {128, 128, 128},
    {192, 192, 192},
    {128, 0, 0},
    {255, 0, 0},
    {0, 128, 0},
    {0, 255, 0},
    {0, 0, 128},
    {0, 0, 255},
    {0, 128, 128},
    {0, 255, 255},
}};

// A yellow diamond with an olive rim, a light upper-left edge, and a dark
// arrow pointing right across its middle. Drawn in coordinates where the
// image is the square [0,1] x [0,1], sampled at pixel centres.
IndexedImage drawIcon(int size) {
    IndexedImage image(size, size);
    const double pixel = 1.0 / size;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double u = (x + 0.5) * pixel - 0.5;
            const double v = (y + 0.5) * pixel - 0.5;
            const double diamond = std::abs(u) + std::abs(v);
            if (diamond > 0.5) {
                continue;
            }
            std::uint8_t colour = kYellow;
            if (diamond > 0.5 - 1.2 * pixel) {
                colour = kOlive;
            } else if (diamond > 0.5 - 2.4 * pixel && u + v < 0) {
                colour = kLightYellow;
            }
            const bool shaft = u >= -0.30 && u <= 0.06 && std::abs(v) <= 0.075;
            const bool head = u >= 0.02 && u <= 0.30 && std::abs(v) <= (0.30 - u) * 0.85;
            if (shaft || head) {
                colour = kDarkArrow;
            }
            image.set(x, y, colour);
        }
    }
    return image;
}

// One ICO image: BITMAPINFOHEADER, palette, 4-bit colour rows and the 1-bit
// mask rows, both bottom-up and padded to 32 bits.
Bytes icoImageData(const IndexedImage& image) {
    Bytes out;
    putLe32(out, 40);
    putLe32(out, static_cast<std::uint32_t>(image.width));
    putLe32(out, static_cast<std::uint32_t>(image.height * 2));
    putLe16(out, 1);  // planes
    putLe16(out, 4);  // bits per pixel
    putLe32(out, 0);  // no compression
    putLe32(out, 0);  // image size (may be 0 for uncompressed)
    putLe32(out, 0);
    putLe32(out, 0);
    putLe32(out, 16);  // colours used
    putLe32(out, 0);
    for (const Rgb& c : kIconPalette) {
        out.insert(out.end(), {c.b, c.g, c.r, 0});
    }
    const int colourRowBytes = ((image.width * 4 + 31) / 32) * 4;
    for (int y = image.height - 1; y >= 0; --y) {
        Bytes row(static_cast<std::size_t>(colourRowBytes), 0);
        for (int x = 0; x < image.width; ++x) {
            const auto shift = (x % 2 == 0) ? 4 : 0;
            row[static_cast<std::size_t>(x / 2)] |= static_cast<std::uint8_t>(image.at(x, y) << shift);
        }
        append(out, row);
    }
    const int maskRowBytes = ((image.width + 31) / 32) * 4;
    for (int y = image.height - 1; y >= 0; --y) {
        Bytes row(static_cast<std::size_t>(maskRowBytes), 0);
        for (int x = 0; x < image.width; ++x) {
            if (image.at(x, y) == kClear) {
                row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
        append(out, row);
    }
    return out;
}

Bytes icoFile(const std::vector<IndexedImage>& images) {
    Bytes out;
    putLe16(out, 0);
    putLe16(out, 1);  // icon
    putLe16(out, static_cast<unsigned>(images.size()));
    std::vector<Bytes> data;
    for (const auto& image : images) {
        data.push_back(icoImageData(image));
    }
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        out.push_back(static_cast<std::uint8_t>(images[i].width));
        out.push_back(static_cast<std::uint8_t>(images[i].height));
        out.push_back(16);  // colours
        out.push_back(0);
        putLe16(out, 1);
        putLe16(out, 4);
        putLe32(out, static_cast<std::uint32_t>(data[i].size()));
        putLe32(out, offset);
        offset += static_cast<std::uint32_t>(data[i].size());
    }
    for (const auto& d : data) {
        append(out, d);
    }
    return out;
}

// ---- PNG ------------------------------------------------------------------

std::uint32_t crc32(const Bytes& bytes, std::size_t from) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = from; i < bytes.size(); ++i) {
        crc ^= bytes[i];
        for (int k = 0; k < 8; ++k) {
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        }
    }
    return crc ^ 0xFFFFFFFFu;
}

std::uint32_t adler32(const Bytes& bytes) {
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const auto byte : bytes) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

void putPngChunk(Bytes& out, std::string_view type, const Bytes& data) {
    putBe32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t crcFrom = out.size();
    append(out, type);
    append(out, data);
    putBe32(out, crc32(out, crcFrom));
}

// A zlib stream of stored (uncompressed) blocks: plain and reproducible.
Bytes zlibStored(const Bytes& raw) {
    Bytes out = {0x78, 0x01};
    std::size_t pos = 0;
    do {
        const std::size_t length = std::min<std::size_t>(raw.size() - pos, 65535);
        const bool last = pos + length == raw.size();
        out.push_back(last ? 1 : 0);
        putLe16(out, static_cast<unsigned>(length));
        putLe16(out, static_cast<unsigned>(~length & 0xFFFF));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
                   raw.begin() + static_cast<std::ptrdiff_t>(pos + length));
        pos += length;
    } while (pos < raw.size());
    putBe32(out, adler32(raw));
    return out;
}

// A 4-bit palette PNG whose palette entry 0 is fully transparent.
Bytes pngFile(const IndexedImage& image) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    putBe32(header, static_cast<std::uint32_t>(image.width));
    putBe32(header, static_cast<std::uint32_t>(image.height));
    header.insert(header.end(), {4, 3, 0, 0, 0});  // depth 4, palette, no interlace
    putPngChunk(out, "IHDR", header);
    Bytes palette;
    for (const Rgb& c : kIconPalette) {
        palette.insert(palette.end(), {c.r, c.g, c.b});
    }
    putPngChunk(out, "PLTE", palette);
    putPngChunk(out, "tRNS", Bytes{0});
    Bytes raw;
    for (int y = 0; y < image.height; ++y) {
        raw.push_back(0);  // filter: none
        for (int x = 0; x < image.width; x += 2) {
            const std::uint8_t high = image.at(x, y);
            const std::uint8_t low = x + 1 < image.width ? image.at(x + 1, y) : 0;
            raw.push_back(static_cast<std::uint8_t>((high << 4) | low));
        }
    }
    putPngChunk(out, "IDAT", zlibStored(raw));
    putPngChunk(out, "IEND", {});
    return out;
}

// ---- the picture ----------------------------------------------------------

constexpr int kPictureWidth = 52;
constexpr int kPictureHeight = 49;

enum PictureColour : std::uint8_t {
    kTransparent = 0,
    kInk,
    kPaper,
    kSourceDark,
    kSourceBody,
    kSourceTop,
    kTargetDark,
    kTargetBody,
    kTargetBang,
    kPictureColourCount
};

const std::array<Rgb, kPictureColourCount> kPictureColours = {{
    {192, 192, 192},  // transparent: the face colour, for viewers that ignore it
    {0, 0, 0},
    {255, 255, 255},
    {96, 24, 16},
    {200, 64, 40},
    {238, 140, 110},
    {16, 40, 112},
    {48, 96, 208},
    {255, 220, 0},
}};

// 5 x 7 glyphs, one string per row, '#' for ink.
const std::map<char, std::array<std::string_view, 7>> kGlyphs = {
    {'[', {"###", "#  ", "#  ", "#  ", "#  ", "#  ", "###"}},
    {']', {"###", "  #", "  #", "  #", "  #", "  #", "###"}},
    {'v', {"     ", "     ", "#   #", "#   #", "#   #", " # # ", "  #  "}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'!', {"#", "#", "#", "#", "#", " ", "#"}},
};

void drawGlyph(IndexedImage& image, char glyph, int left, int top, int scale, std::uint8_t colour) {
    const auto& rows = kGlyphs.at(glyph);
    for (int row = 0; row < 7; ++row) {
        const auto& line = rows[static_cast<std::size_t>(row)];
        for (int col = 0; col < static_cast<int>(line.size()); ++col) {
            if (line[static_cast<std::size_t>(col)] != '#') {
                continue;
            }
            for (int dy = 0; dy < scale; ++dy) {
                for (int dx = 0; dx < scale; ++dx) {
                    image.set(left + col * scale + dx, top + row * scale + dy, colour);
                }
            }
        }
    }
}

// The source mark: a database cylinder with "[v]" on it, top left.
void drawSourceMark(IndexedImage& image) {
    const double cx = 12.5;
    const double rx = 11.0;
    const double ry = 3.5;
    const double top = 4.0;
    const double bottom = 20.0;
    for (int y = 0; y < 25; ++y) {
        for (int x = 0; x < 26; ++x) {
            const double u = (x + 0.5 - cx) / rx;
            if (std::abs(u) > 1.0) {
                continue;
            }
            // Shrunk a little so that the ellipses' tips do not stand out as single pixels.
            const double arc = ry * std::sqrt(1.0 - u * u) - 0.3;
            const double py = y + 0.5;
            const bool inTopDisc = std::abs(py - top) <= arc;
            const bool inBody = py >= top && py <= bottom + arc;
            if (!inTopDisc && !inBody) {
                continue;
            }
            const bool rim =
                std::abs(u) > 0.9 || py > bottom + arc - 1.0 || (inTopDisc && std::abs(std::abs(py - top) - arc) < 0.8);
            image.set(x, y, rim ? kSourceDark : (inTopDisc ? kSourceTop : kSourceBody));
        }
    }
    drawGlyph(image, '[', 6, 10, 1, kPaper);
    drawGlyph(image, 'v', 10, 10, 1, kPaper);
    drawGlyph(image, ']', 16, 10, 1, kPaper);
}

// The target mark: a rounded blue tile with a large "T!", bottom right.
void drawTargetMark(IndexedImage& image) {
    const int left = 24;
    const int top = 26;
    const int right = kPictureWidth - 1;
    const int bottom = kPictureHeight - 1;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            const bool corner = (x == left || x == right) && (y == top || y == bottom);
            if (corner) {
                continue;
            }
            const bool edge = x == left || x == right || y == top || y == bottom;
            image.set(x, y, edge ? kTargetDark : kTargetBody);
        }
    }
    drawGlyph(image, 'T', left + 5, top + 4, 2, kPaper);
    drawGlyph(image, '!', left + 17, top + 4, 2, kTargetBang);
}

IndexedImage drawPicture() {
    IndexedImage image(kPictureWidth, kPictureHeight);
    drawSourceMark(image);
    drawTargetMark(image);
    return image;
}

// ---- GIF ------------------------------------------------------------------

// Packs variable-width LZW codes, least significant bit first, into the
// GIF's sub-blocks of at most 255 bytes.
class CodeWriter {
public:
    void put(unsigned code, int width) {
        bits_ |= static_cast<std::uint32_t>(code) << count_;
        count_ += width;
        while (count_ >= 8) {
            bytes_.push_back(static_cast<std::uint8_t>(bits_ & 0xFF));
            bits_ >>= 8;
            count_ -= 8;
        }
    }
    Bytes finish() {
        if (count_ > 0) {
            bytes_.push_back(static_cast<std::uint8_t>(bits_ & 0xFF));
        }
        Bytes blocks;
        for (std::size_t pos = 0; pos < bytes_.size(); pos += 255) {
            const std::size_t length = std::min<std::size_t>(255, bytes_.size() - pos);
            blocks.push_back(static_cast<std::uint8_t>(length));
            blocks.insert(blocks.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(pos),
                          bytes_.begin() + static_cast<std::ptrdiff_t>(pos + length));
        }
        blocks.push_back(0);
        return blocks;
    }

private:
    std::uint32_t bits_ = 0;
    int count_ = 0;
    Bytes bytes_;
};

Bytes lzwEncode(const std::vector<std::uint8_t>& pixels) {
    constexpr int kMinCodeSize = 8;
    constexpr unsigned kClearCode = 1u << kMinCodeSize;
    constexpr unsigned kEndCode = kClearCode + 1;
    constexpr unsigned kMaxCode = 4095;

    CodeWriter writer;
    std::map<std::pair<unsigned, std::uint8_t>, unsigned> table;
    unsigned nextCode = kEndCode + 1;
    int width = kMinCodeSize + 1;
    writer.put(kClearCode, width);

    unsigned prefix = pixels.front();
    for (std::size_t i = 1; i < pixels.size(); ++i) {
        const std::uint8_t pixel = pixels[i];
        const auto found = table.find({prefix, pixel});
        if (found != table.end()) {
            prefix = found->second;
            continue;
        }
        writer.put(prefix, width);
        if (nextCode <= kMaxCode) {
            table[{prefix, pixel}] = nextCode;
            if (nextCode == (1u << width) && width < 12) {
                ++width;
            }
            ++nextCode;
        } else {
            writer.put(kClearCode, width);
            table.clear();
            nextCode = kEndCode + 1;
            width = kMinCodeSize + 1;
        }
        prefix = pixel;
    }
    writer.put(prefix, width);
    writer.put(kEndCode, width);

    Bytes out = {static_cast<std::uint8_t>(kMinCodeSize)};
    append(out, writer.finish());
    return out;
}

Bytes gifFile(const IndexedImage& image) {
    Bytes out;
    append(out, std::string_view("GIF89a"));
    putLe16(out, static_cast<unsigned>(image.width));
    putLe16(out, static_cast<unsigned>(image.height));
    out.push_back(0xF7);  // global colour table of 256 entries, 8-bit colour resolution
    out.push_back(0);     // background colour index
    out.push_back(0);     // no aspect ratio
    for (std::size_t i = 0; i < 256; ++i) {
        const Rgb c = i < kPictureColours.size() ? kPictureColours[i] : Rgb{0, 0, 0};
        out.insert(out.end(), {c.r, c.g, c.b});
    }
    // Graphic control extension: entry 0 is transparent.
    out.insert(out.end(), {0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00});
    out.push_back(0x2C);  // image descriptor
    putLe16(out, 0);
    putLe16(out, 0);
    putLe16(out, static_cast<unsigned>(image.width));
    putLe16(out, static_cast<unsigned>(image.height));
    out.push_back(0);  // no local colour table, not interlaced
    append(out, lzwEncode(image.pixels));
    out.push_back(0x3B);
    return out;
}

// ---- BMP ------------------------------------------------------------------

Bytes bmpFile(const IndexedImage& image) {
    constexpr std::uint32_t kHeaders = 14 + 40;
    constexpr std::uint32_t kColourTable = 256 * 4;
    const auto rowBytes = static_cast<std::uint32_t>((image.width + 3) / 4 * 4);
    const auto pixelBytes = rowBytes * static_cast<std::uint32_t>(image.height);
    Bytes out;
    append(out, std::string_view("BM"));
    putLe32(out, kHeaders + kColourTable + pixelBytes);
    putLe32(out, 0);
    putLe32(out, kHeaders + kColourTable);
    putLe32(out, 40);  // BITMAPINFOHEADER
    putLe32(out, static_cast<std::uint32_t>(image.width));
    putLe32(out, static_cast<std::uint32_t>(image.height));  // positive: rows bottom-up
    putLe16(out, 1);
    putLe16(out, 8);
    putLe32(out, 0);  // BI_RGB
    putLe32(out, pixelBytes);
    putLe32(out, 3780);  // 96 dots per inch
    putLe32(out, 3780);
    putLe32(out, 256);
    putLe32(out, 0);
    for (std::size_t i = 0; i < 256; ++i) {
        const Rgb c = i < kPictureColours.size() ? kPictureColours[i] : Rgb{0, 0, 0};
        out.insert(out.end(), {c.b, c.g, c.r, 0});
    }
    for (int y = image.height - 1; y >= 0; --y) {
        for (int x = 0; x < image.width; ++x) {
            out.push_back(image.at(x, y));
        }
        out.insert(out.end(), rowBytes - static_cast<std::uint32_t>(image.width), 0);
    }
    return out;
}

// ---- main -----------------------------------------------------------------

bool writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: quendra_draw_assets OUTPUT_DIRECTORY\n";
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    const IndexedImage icon32 = drawIcon(32);
    const IndexedImage icon16 = drawIcon(16);
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"quendra.ico", icoFile({icon32, icon16})},  {"quendra-32.png", pngFile(icon32)},
        {"quendra-16.png", pngFile(icon16)},         {"quendra-192.png", pngFile(drawIcon(192))},
        {"quendra-512.png", pngFile(drawIcon(512))}, {"quendra.gif", gifFile(drawPicture())},
        {"quendra.bmp", bmpFile(drawPicture())},
    };
    for (const auto& [name, bytes] : files) {
        if (!writeFile(dir + name, bytes)) {
            std::cerr << "quendra_draw_assets: cannot write " << dir + name << "\n";
            return 1;
        }
    }
    return 0;
}
