#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace quendra::conversion {

// The first byte equal to wanted in [begin, begin + length), or null,
// testing eight bytes at a time for the word that holds it.
inline const char* findByteWordwise(const char* begin, std::size_t length, char wanted) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    const std::uint64_t pattern = kOnes * static_cast<unsigned char>(wanted);
    const char* at = begin;
    const char* const end = begin + length;
    for (; end - at >= 8; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, at, 8);
        const std::uint64_t differences = word ^ pattern;  // a zero byte where wanted stands
        if (((differences - kOnes) & ~differences & kHighs) != 0) break;
    }
    for (; at < end; ++at) {
        if (*at == wanted) return at;
    }
    return nullptr;
}

#if defined(__wasm_simd128__)
// The same, sixteen bytes to a compare, each compare giving a mask with a
// bit per byte; the last fewer than sixteen bytes a word at a time.
inline const char* findByteWasmSimd(const char* begin, std::size_t length, char wanted) {
    const v128_t pattern = wasm_i8x16_splat(wanted);
    const char* at = begin;
    const char* const end = begin + length;
    for (; end - at >= 16; at += 16) {
        const std::uint32_t found = wasm_i8x16_bitmask(wasm_i8x16_eq(wasm_v128_load(at), pattern));
        if (found != 0) return at + std::countr_zero(found);
    }
    return findByteWordwise(at, static_cast<std::size_t>(end - at), wanted);
}
#endif

// The first byte equal to wanted, or null. The C library's memchr, except in
// WebAssembly, whose C library tests byte by byte: there the search takes
// sixteen bytes at a time with WebAssembly SIMD, or eight without it.
inline const char* findByte(const char* begin, std::size_t length, char wanted) {
#if defined(__wasm_simd128__)
    return findByteWasmSimd(begin, length, wanted);
#elif defined(__EMSCRIPTEN__)
    return findByteWordwise(begin, length, wanted);
#else
    return static_cast<const char*>(std::memchr(begin, wanted, length));
#endif
}

// Whether text holds a "?", the mark of a cheat the conversion drops.
inline bool containsQuestionMark(std::string_view text) {
    return findByte(text.data(), text.size(), '?') != nullptr;
}

// Where the line ends ("\r"), the question marks and the line feeds ("\n")
// stand in 64 bytes: bit i is set when byte i is one.
struct ChunkMarks {
    std::uint64_t lineEnds = 0;
    std::uint64_t questionMarks = 0;
    std::uint64_t lineFeeds = 0;
};

inline constexpr std::size_t kChunkBytes = 64;

// Bit i of the result is set when byte i of the word is zero.
inline std::uint8_t zeroBytesOfWord(std::uint64_t word) {
    constexpr std::uint64_t kLows = 0x7f7f7f7f7f7f7f7full;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    // No carry crosses a byte, so unlike the quick test this is exact.
    const std::uint64_t nonZero = ((word & kLows) + kLows) | word;
    const std::uint64_t zeroHighs = ~nonZero & kHighs;
    // Gathers the eight high bits, byte i's into bit i of the top byte.
    return static_cast<std::uint8_t>(((zeroHighs >> 7) * 0x0102040810204080ull) >> 56);
}

// The marks of 64 bytes, eight bytes at a time: for machines without SSE2
// and WebAssembly without SIMD.
inline ChunkMarks markChunkWordwise(const char* bytes) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    ChunkMarks marks;
    for (std::size_t word = 0; word < kChunkBytes / 8; ++word) {
        std::uint64_t value;
        std::memcpy(&value, bytes + 8 * word, 8);
        const unsigned shift = static_cast<unsigned>(8 * word);
        marks.lineEnds |= std::uint64_t{zeroBytesOfWord(value ^ (kOnes * '\r'))} << shift;
        marks.questionMarks |= std::uint64_t{zeroBytesOfWord(value ^ (kOnes * '?'))} << shift;
        marks.lineFeeds |= std::uint64_t{zeroBytesOfWord(value ^ (kOnes * '\n'))} << shift;
    }
    return marks;
}

// The marks of the 64 bytes at bytes, which must all be readable.
inline ChunkMarks markChunk(const char* bytes) {
#if defined(__SSE2__)
    const __m128i lineEnd = _mm_set1_epi8('\r');
    const __m128i question = _mm_set1_epi8('?');
    const __m128i lineFeed = _mm_set1_epi8('\n');
    ChunkMarks marks;
    for (std::size_t part = 0; part < kChunkBytes / 16; ++part) {
        const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * part));
        const auto ends = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, lineEnd)));
        const auto marksHere = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, question)));
        const auto feeds = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, lineFeed)));
        marks.lineEnds |= std::uint64_t{ends} << (16 * part);
        marks.questionMarks |= std::uint64_t{marksHere} << (16 * part);
        marks.lineFeeds |= std::uint64_t{feeds} << (16 * part);
    }
    return marks;
#elif defined(__wasm_simd128__)
    const v128_t lineEnd = wasm_i8x16_splat('\r');
    const v128_t question = wasm_i8x16_splat('?');
    const v128_t lineFeed = wasm_i8x16_splat('\n');
    ChunkMarks marks;
    for (std::size_t part = 0; part < kChunkBytes / 16; ++part) {
        const v128_t sixteen = wasm_v128_load(bytes + 16 * part);
        const std::uint32_t ends = wasm_i8x16_bitmask(wasm_i8x16_eq(sixteen, lineEnd));
        const std::uint32_t marksHere = wasm_i8x16_bitmask(wasm_i8x16_eq(sixteen, question));
        const std::uint32_t feeds = wasm_i8x16_bitmask(wasm_i8x16_eq(sixteen, lineFeed));
        marks.lineEnds |= std::uint64_t{ends} << (16 * part);
        marks.questionMarks |= std::uint64_t{marksHere} << (16 * part);
        marks.lineFeeds |= std::uint64_t{feeds} << (16 * part);
    }
    return marks;
#else
    return markChunkWordwise(bytes);
#endif
}

// The marks of the first length (< 64) bytes at bytes; the bits beyond
// stay clear.
inline ChunkMarks markShortChunk(const char* bytes, std::size_t length) {
    char padded[kChunkBytes] = {};
    std::memcpy(padded, bytes, length);
    return markChunk(padded);
}

}  // namespace quendra::conversion
