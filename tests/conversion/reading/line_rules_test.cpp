/*
 * Tests trimSpaces, which strips only space characters from both ends, and classifyLine, which
 * sorts a line by its first byte alone.
 */
#include <gtest/gtest.h>

#include <string>

#include "conversion/reading/line_rules.h"

namespace quendra::conversion {
namespace {

// A tab is never trimmed, so " \t " comes out as "\t" and a tab at either end stays.
TEST(TrimSpaces, RemovesSpacesOnlyAtBothEnds) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"", ""},           {"   ", ""},        {"  80054320 FFFF", "80054320 FFFF"},
        {".end  ", ".end"}, {" a  b ", "a  b"}, {"\tcode", "\tcode"},
        {"x\t", "x\t"},     {" \t ", "\t"},
    };
    for (const auto& c : cases) EXPECT_EQ(trimSpaces(c.in), c.out) << '"' << c.in << '"';
}

// Only '#' makes a header, '"' a title, and a digit or an upper-case A to F makes code; lower-case
// hex, a leading tab or byte order mark, NUL and the other first bytes shown leave the line
// ignored.
TEST(ClassifyLine, FirstCharacterDecidesByCode) {
    const struct {
        std::string line;
        LineKind kind;
    } cases[] = {
        {"#Game#SLUS-00001", LineKind::Header},
        {"#", LineKind::Header},
        {"\"", LineKind::Title},
        {"\"Title\"", LineKind::Title},
        {"0", LineKind::Code},
        {"9abc", LineKind::Code},
        {"A", LineKind::Code},
        {"F0 ?", LineKind::Code},
        {"G", LineKind::Ignored},
        {"a000", LineKind::Ignored},
        {"f000", LineKind::Ignored},
        {"d0010000 0001", LineKind::Ignored},
        {";comment", LineKind::Ignored},
        {"\tD001", LineKind::Ignored},
        {".END", LineKind::Ignored},
        {"\xEF\xBB\xBF#", LineKind::Ignored},
        {std::string(1, '\0'), LineKind::Ignored},
        {"\xC1", LineKind::Ignored},
    };
    for (const auto& c : cases) EXPECT_EQ(classifyLine(c.line), c.kind) << c.line;
}

}  // namespace
}  // namespace quendra::conversion
