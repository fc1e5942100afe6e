// The icon and the picture: drawn reproducibly, and of the promised form.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string bytesOf(const QString& path) {
    std::ifstream file(path.toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// QUENDRA_ASSETS_DIR must expand to a string literal, since it is joined with "/" at compile time.
QString shipped(const char* name) {
    return QStringLiteral(QUENDRA_ASSETS_DIR "/") + QString::fromLatin1(name);
}

// Reads a little-endian 16-bit value at offset at, so bytes 0x34 0x00 give 52. Each byte is cast
// to unsigned char first so values of 0x80 and up do not sign-extend. There is no bounds check, so
// callers check the size first.
unsigned le16(const std::string& bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8);
}

TEST(Assets, TheGeneratorDrawsTheShippedFilesByteForByte) {
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    // Runs the generator with the temporary directory as its only argument and requires exit code
    // 0 before comparing any file.
    ASSERT_EQ(QProcess::execute(QStringLiteral(QUENDRA_DRAW_ASSETS), {out.path()}), 0);
    for (const char* name : {"quendra.ico", "quendra-32.png", "quendra-16.png", "quendra-192.png", "quendra-512.png",
                             "quendra.gif", "quendra.bmp"}) {
        SCOPED_TRACE(name);
        const std::string drawn = bytesOf(out.filePath(QString::fromLatin1(name)));
        ASSERT_FALSE(drawn.empty());
        // EXPECT_TRUE on == keeps a mismatch from dumping the binary contents; only the hint is
        // printed.
        EXPECT_TRUE(drawn == bytesOf(shipped(name))) << "run quendra_draw_assets assets/ and commit";
    }
}

TEST(Assets, PictureIsA52By49Gif89aWithA256ColourTableWhoseEntryZeroIsTransparent) {
    const std::string gif = bytesOf(shipped("quendra.gif"));
    // 13 bytes of signature and screen descriptor, 768 bytes of colour table (256 entries of 3
    // bytes), then the 8-byte graphic control extension.
    ASSERT_GT(gif.size(), 13u + 768u + 8u);
    EXPECT_EQ(gif.substr(0, 6), "GIF89a");
    EXPECT_EQ(le16(gif, 6), 52u);
    EXPECT_EQ(le16(gif, 8), 49u);
    const auto packed = static_cast<unsigned char>(gif[10]);
    EXPECT_TRUE(packed & 0x80) << "global colour table";
    // A table size field N means 2^(N+1) entries, so 7 gives 256.
    EXPECT_EQ(packed & 0x07, 7) << "of 256 entries";
    // The graphic control extension must follow the colour table directly. Byte 3 holds the flags,
    // whose bit 0 is transparency, and byte 6 is the transparent index.
    const std::string control = gif.substr(13 + 768, 8);
    EXPECT_EQ(control.substr(0, 3), std::string("\x21\xF9\x04", 3));
    EXPECT_TRUE(control[3] & 0x01) << "transparency on";
    EXPECT_EQ(control[6], 0) << "transparent index 0";

    const QImage picture(shipped("quendra.gif"));
    ASSERT_EQ(picture.size(), QSize(52, 49));
    // Marks at top left and bottom right, the middle left clear for "to".
    EXPECT_EQ(qAlpha(picture.pixel(10, 10)), 255);
    EXPECT_EQ(qAlpha(picture.pixel(40, 40)), 255);
    // The whole 12-by-13 block at x 7..18, y 28..40 must be fully transparent.
    for (int y = 28; y <= 40; ++y) {
        for (int x = 7; x <= 18; ++x) {
            ASSERT_EQ(qAlpha(picture.pixel(x, y)), 0) << x << "," << y;
        }
    }
}

TEST(Assets, IconHas32And16PixelImagesOf16Colours) {
    const std::string ico = bytesOf(shipped("quendra.ico"));
    // A 6-byte header plus two 16-byte directory entries; in each entry, byte 2 is the colour
    // count and offset 6 is the bit count.
    ASSERT_GE(ico.size(), 6u + 2 * 16u);
    EXPECT_EQ(le16(ico, 2), 1u) << "an icon";
    ASSERT_EQ(le16(ico, 4), 2u) << "two images";
    const unsigned sizes[] = {32, 16};
    for (std::size_t i = 0; i < 2; ++i) {
        const std::size_t entry = 6 + 16 * i;
        EXPECT_EQ(static_cast<unsigned char>(ico[entry]), sizes[i]);
        EXPECT_EQ(static_cast<unsigned char>(ico[entry + 1]), sizes[i]);
        EXPECT_EQ(static_cast<unsigned char>(ico[entry + 2]), 16u) << "colours";
        EXPECT_EQ(le16(ico, entry + 6), 4u) << "bits per pixel";
    }
    QImageReader reader(shipped("quendra.ico"));
    // Checks that Qt itself decodes both images, not just that the header says two.
    EXPECT_EQ(reader.imageCount(), 2);
}

struct IconCase {
    const char* file;
    int size;
};

class IconImage : public testing::TestWithParam<IconCase> {};

TEST_P(IconImage, IsAYellowDiamondWithADarkArrowOnAClearGround) {
    // Converted to ARGB32 so pixel() carries alpha; masking with 0xFFFFFF leaves only the colour.
    const QImage icon = QImage(shipped(GetParam().file)).convertToFormat(QImage::Format_ARGB32);
    const int size = GetParam().size;
    ASSERT_EQ(icon.size(), QSize(size, size));
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << "corners are clear";
    EXPECT_EQ(qAlpha(icon.pixel(size - 1, size - 1)), 0);
    // For size 32 this reads (16,6), which must be yellow, and (16,16), which must be black.
    EXPECT_EQ(icon.pixel(size / 2, size / 5) & 0xFFFFFF, 0xFFFF00u) << "yellow above the arrow";
    EXPECT_EQ(icon.pixel(size / 2, size / 2) & 0xFFFFFF, 0u) << "the arrow across the middle";
    // The arrow points right: it is taller near its right end than near its left.
    const auto darkRows = [&](int x) {
        int rows = 0;
        for (int y = 0; y < size; ++y) {
            rows += (icon.pixel(x, y) & 0xFFFFFF) == 0 && qAlpha(icon.pixel(x, y)) == 255;
        }
        return rows;
    };
    // For size 32 this compares column 20 with column 10, counting only opaque black pixels.
    EXPECT_GT(darkRows(size * 5 / 8), darkRows(size * 5 / 16));
    QImageReader reader(shipped(GetParam().file));
    EXPECT_LE(reader.read().colorCount(), 16);
}

// Names each instance after its pixel size, for example
// Sizes/IconImage.IsAYellowDiamondWithADarkArrowOnAClearGround/32.
INSTANTIATE_TEST_SUITE_P(Sizes, IconImage,
                         testing::Values(IconCase{"quendra-32.png", 32}, IconCase{"quendra-16.png", 16},
                                         IconCase{"quendra-192.png", 192}, IconCase{"quendra-512.png", 512}),
                         [](const auto& p) { return std::to_string(p.param.size); });

}  // namespace
