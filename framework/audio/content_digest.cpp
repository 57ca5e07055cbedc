/*
 * Computes XXH64 with a seed of 0 over input that arrives in pieces of any size. `update` runs
 * full 32-byte stripes through four lanes and keeps the remainder in `pending_`, so between calls
 * `pending_size_` is below 32. `value` folds lanes, length and remainder into a local hash and
 * leaves the state alone, which is why more bytes can follow it.
 */
#include "framework/audio/content_digest.h"

#include <cstring>

namespace ostrel {

namespace {

constexpr uint64_t prime1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t prime2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t prime3 = 0x165667B19E3779F9ull;
constexpr uint64_t prime4 = 0x85EBCA77C2B2AE63ull;
constexpr uint64_t prime5 = 0x27D4EB2F165667C5ull;

// `bits` must lie in 1 to 63, since a shift by 64 is undefined.
uint64_t rotate(uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

// Little-endian words, as the digest is defined, whatever the machine.
uint64_t word64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

uint32_t word32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t round(uint64_t lane, uint64_t input) { return rotate(lane + input * prime2, 31) * prime1; }

uint64_t merge(uint64_t hash, uint64_t lane) { return (hash ^ round(0, lane)) * prime1 + prime4; }

}  // namespace

ContentDigest::ContentDigest() : lanes_{prime1 + prime2, prime2, 0, 0 - prime1}, pending_{} {}

void ContentDigest::update(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    length_ += size;
    if (pending_size_ > 0) {
        // With 20 bytes pending and 50 arriving, 12 complete the stripe, 32 go through the loop
        // below and 6 are kept.
        const size_t take = size < 32 - pending_size_ ? size : 32 - pending_size_;
        std::memcpy(pending_ + pending_size_, p, take);
        pending_size_ += take;
        p += take;
        size -= take;
        // Without this return the final copy would overwrite the pending bytes and reset their
        // count.
        if (pending_size_ < 32) return;
        for (int i = 0; i < 4; ++i) lanes_[i] = round(lanes_[i], word64(pending_ + 8 * i));
        pending_size_ = 0;
    }
    for (; size >= 32; p += 32, size -= 32) {
        for (int i = 0; i < 4; ++i) lanes_[i] = round(lanes_[i], word64(p + 8 * i));
    }
    std::memcpy(pending_, p, size);
    pending_size_ = size;
}

uint64_t ContentDigest::value() const {
    uint64_t hash = 0;
    if (length_ >= 32) {
        hash = rotate(lanes_[0], 1) + rotate(lanes_[1], 7) + rotate(lanes_[2], 12) + rotate(lanes_[3], 18);
        for (const uint64_t lane : lanes_) hash = merge(hash, lane);
    } else {
        // No stripe has run yet, so `lanes_[2]` still holds the seed, 0.
        hash = lanes_[2] + prime5;
    }
    hash += length_;
    const uint8_t* p = pending_;
    size_t left = pending_size_;
    // The remainder goes in by falling width: 15 bytes make one 8-byte word, one 4-byte word and
    // three single bytes.
    for (; left >= 8; p += 8, left -= 8) hash = rotate(hash ^ round(0, word64(p)), 27) * prime1 + prime4;
    if (left >= 4) {
        hash = rotate(hash ^ (uint64_t(word32(p)) * prime1), 23) * prime2 + prime3;
        p += 4;
        left -= 4;
    }
    for (; left > 0; ++p, --left) hash = rotate(hash ^ (*p * prime5), 11) * prime1;
    // The closing shifts and multiplications let high bits affect low ones.
    hash ^= hash >> 33;
    hash *= prime2;
    hash ^= hash >> 29;
    hash *= prime3;
    hash ^= hash >> 32;
    return hash;
}

}  // namespace ostrel
