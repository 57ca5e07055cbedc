// A 64-bit digest of bytes fed in pieces (XXH64): whether a file still holds the bytes a load read, where its
// times cannot tell, at a cost small beside decoding them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ostrel {

class ContentDigest {
public:
    ContentDigest();
    // Adds the next `size` bytes.
    void update(const void* data, size_t size);
    // The digest of all the bytes added so far; more may be added after.
    uint64_t value() const;
    // How many bytes were added.
    uint64_t length() const { return length_; }

private:
    uint64_t lanes_[4];
    uint8_t pending_[32];
    size_t pending_size_ = 0;
    uint64_t length_ = 0;
};

}  // namespace ostrel
