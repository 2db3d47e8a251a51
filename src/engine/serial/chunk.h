#pragma once
// One received chunk: what an analysis pass read, followed by zeros, in a
// buffer of its own (a nested pass cannot disturb the outer one's bytes).

#include <cstdint>
#include <cstring>

struct Chunk {
    static constexpr int Size = 1024;
    std::uint8_t bytes[Size] = {};
    // How many bytes at the start of the buffer were received. The zeros
    // after them were not; zero bytes inside them were.
    int received = 0;

    // Length of the text that word searches see: up to the first zero byte,
    // or the whole buffer when there is none.
    int textLength() const
    {
        const void* zero = std::memchr(bytes, 0, Size);
        return zero ? int(static_cast<const std::uint8_t*>(zero) - bytes) : Size;
    }

    // Offset of the first occurrence of word in the text, or -1.
    // Case-sensitive; the search ends at the first zero byte.
    int find(const char* word) const
    {
        const int n = int(std::strlen(word));
        const int len = textLength();
        for (int i = 0; i + n <= len; ++i)
            if (std::memcmp(bytes + i, word, std::size_t(n)) == 0)
                return i;
        return -1;
    }

    bool contains(const char* word) const { return find(word) >= 0; }

    // Byte at a position, zero outside the buffer: checks that read by
    // position can never read past it.
    std::uint8_t at(int pos) const { return pos >= 0 && pos < Size ? bytes[pos] : 0; }
};
