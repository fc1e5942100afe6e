#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace quendra::conversion {

// Copies piece to to and returns the end of the copy: with at most two
// overlapping moves of a fixed size when the piece is 32 bytes or less,
// where a call into the C library would cost more than the copy.
inline char* copyPiece(char* to, std::string_view piece) {
    const char* from = piece.data();
    const std::size_t length = piece.size();
    if (length >= 16) {
        if (length > 32) {
            std::memcpy(to, from, length);
        } else {
            std::memcpy(to, from, 16);
            std::memcpy(to + length - 16, from + length - 16, 16);
        }
    } else if (length >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + length - 8, from + length - 8, 8);
    } else if (length >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + length - 4, from + length - 4, 4);
    } else {
        for (std::size_t i = 0; i < length; ++i) to[i] = from[i];
    }
    return to + length;
}

// A growing run of bytes for text built from many short pieces, such as a
// game's cheat block: one code line after another. Pieces are written
// straight into room() (with copyPiece) and then counted with grow().
class TextBuffer {
public:
    TextBuffer() = default;
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    std::string_view view() const { return {bytes_.get(), size_}; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear() { size_ = 0; }
    // Keeps the first size bytes (size at most size()).
    void cutBack(std::size_t size) { size_ = std::min(size, size_); }

    // Room for at least more bytes past the end; write there, then add
    // what was written with grow().
    char* room(std::size_t more) {
        if (capacity_ - size_ < more) reallocate(more);
        return bytes_.get() + size_;
    }
    void grow(std::size_t written) { size_ += written; }

private:
    void reallocate(std::size_t more) {
        const std::size_t capacity = std::max({std::size_t{256}, 2 * capacity_, size_ + more});
        std::unique_ptr<char[]> bytes(new char[capacity]);
        if (size_ != 0) std::memcpy(bytes.get(), bytes_.get(), size_);
        bytes_ = std::move(bytes);
        capacity_ = capacity;
    }

    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace quendra::conversion
