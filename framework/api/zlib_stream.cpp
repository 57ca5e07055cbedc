/*
 * Compresses a byte buffer into a zlib stream. `zlib_compress` walks the input greedily: `Matcher`
 * looks for an earlier copy of the bytes at the current position, and the match or the single
 * literal becomes a 32-bit token. A full token buffer, or the end of input, goes to `write_block`,
 * which counts symbols, builds Huffman codes for that block and writes whichever is shorter of the
 * coded and the stored form. One `BitWriter` is shared by all blocks, since a block may begin in
 * the middle of a byte; it must be aligned before bytes are written directly through its `pos`.
 */
#include "framework/api/zlib_stream.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace ostrel {

namespace {

// Turns a position into its slot in the ring of 32768 `prev` entries; positions 32768 apart share
// a slot.
constexpr int32_t window_mask = (1 << 15) - 1;
// One short of the format's 32768, so a chain slot is never reused while its position is still in reach.
constexpr int32_t max_distance = window_mask;
constexpr int hash_bits = 15;
constexpr int min_match = 4;  // RGBA pixels repeat in fours; three-byte matches seldom pay
constexpr int max_match = 258;
// Both the size of the token buffer and the point at which a block is written out.
constexpr size_t block_tokens = size_t{1} << 15;
constexpr size_t stored_max = 65535;
// Marks a match token: bit 31 set, length - 3 in bits 16-23, distance in bits 0-15. Length 10 at
// distance 100 is 0x80070064. A token without the flag is the literal byte itself.
constexpr uint32_t match_flag = 0x80000000u;

// Shortest length of each length symbol; the symbol number is 257 plus the index, and the extra
// bits give the offset from the base. Length 20 is index 12 (base 19, 2 extra bits) with offset 1.
constexpr std::array<uint16_t, 29> length_base = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> length_extra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<uint16_t, 30> distance_base = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                                    33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<uint8_t, 30> distance_extra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which the header lists the code lengths of symbols 0-18. Seldom used lengths come
// last, so `write_block` can cut off trailing zeros.
constexpr std::array<uint8_t, 19> code_length_order = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                       11, 4,  12, 3, 13, 2, 14, 1, 15};

// Symbol indexes by length - 3, and by distance - 1 (below 256) or 256 + (distance - 1) / 128 beyond.
struct SymbolTables {
    std::array<uint8_t, 256> length{};
    // Sharing one entry among 128 distances works because symbols beyond distance 256 have at
    // least 7 extra bits, so their ranges start and end on multiples of 128. Distance 1000 reads
    // entry 256 + 7 = 263, which holds symbol 19 (769-1024).
    std::array<uint8_t, 512> distance{};
};

constexpr SymbolTables make_symbol_tables() {
    SymbolTables t;
    for (int s = 0; s < 28; ++s)
        for (int l = length_base[s]; l < length_base[s + 1]; ++l) t.length[l - 3] = static_cast<uint8_t>(s);
    // Length 258 has a symbol of its own without extra bits, so the loop above stops at 257 and
    // this entry is set apart.
    t.length[255] = 28;
    for (int s = 0; s < 30; ++s) {
        // The last symbol has no successor to bound it; 32769 is one past the longest distance of
        // the format.
        const int end = s + 1 < 30 ? distance_base[s + 1] : 32769;
        for (int d = distance_base[s]; d < end; ++d) {
            if (d - 1 < 256)
                t.distance[d - 1] = static_cast<uint8_t>(s);
            else
                t.distance[256 + ((d - 1) >> 7)] = static_cast<uint8_t>(s);
        }
    }
    return t;
}

constexpr SymbolTables symbols = make_symbol_tables();

// `distance` must be at least 1, since 0 would wrap around in the subtraction.
int distance_symbol(uint32_t distance) {
    return distance <= 256 ? symbols.distance[distance - 1] : symbols.distance[256 + ((distance - 1) >> 7)];
}

// How hard each level searches: candidates tried per position, and the length that ends the search early.
struct SearchEffort {
    int chain;
    int nice;
};
// Indexed by compression level. The chain of 0 at level 0 turns the search off, so every byte
// becomes a literal, though the block may still be Huffman coded.
constexpr std::array<SearchEffort, 10> efforts = {
    {{0, 0}, {1, 16}, {2, 32}, {3, 32}, {4, 64}, {6, 128}, {8, 258}, {12, 258}, {16, 258}, {32, 258}}};

// Bits into the output LSB first, as the format packs them.
struct BitWriter {
    unsigned char* out;
    size_t pos = 0;
    uint64_t bits = 0;
    int count = 0;

    // `value` must have no bits set above its lowest `n`, or they would spill into what follows.
    // Fewer than 32 bits are pending between calls, so the 64-bit buffer has room for up to 32
    // more. There is no bounds check: the caller provides enough output space.
    void put(uint32_t value, int n) {
        bits |= static_cast<uint64_t>(value) << count;
        count += n;
        if (count >= 32) {
            for (int i = 0; i < 4; ++i) out[pos++] = static_cast<unsigned char>(bits >> (8 * i));
            bits >>= 32;
            count -= 32;
        }
    }
    // Pads with zero bits to the next byte boundary. `count` can end below zero (3 pending bits
    // leave -5), hence the reset.
    void align() {
        for (; count > 0; count -= 8, bits >>= 8) out[pos++] = static_cast<unsigned char>(bits);
        count = 0;
        bits = 0;
    }
};

// Huffman code lengths of the symbols with a non-zero frequency, through the two-queue merge of sorted
// leaves; returns the longest.
int huffman_lengths(const uint32_t* freq, int count, uint8_t* lengths) {
    std::array<uint16_t, 286> order{};
    int n = 0;
    for (int s = 0; s < count; ++s) {
        lengths[s] = 0;
        if (freq[s] != 0) order[n++] = static_cast<uint16_t>(s);
    }
    std::sort(order.begin(), order.begin() + n, [&](uint16_t a, uint16_t b) { return freq[a] < freq[b]; });
    std::array<uint32_t, 2 * 286> weight{};
    std::array<int16_t, 2 * 286> parent{};
    for (int i = 0; i < n; ++i) weight[i] = freq[order[i]];
    int leaf = 0, inner = n;
    const auto take = [&](int made) {
        // On equal weights the leaf is taken before the merged node, which keeps the tree
        // shallower. `inner >= made` means no merged node is waiting.
        const bool from_leaf = leaf < n && (inner >= made || weight[leaf] <= weight[inner]);
        return from_leaf ? leaf++ : inner++;
    };
    for (int made = n; made < 2 * n - 1; ++made) {
        const int a = take(made);
        const int b = take(made);
        weight[made] = weight[a] + weight[b];
        parent[a] = parent[b] = static_cast<int16_t>(made);
    }
    std::array<uint8_t, 2 * 286> depth{};
    int longest = 0;
    // A parent is created after its children and has a higher index, so one downward pass finds
    // the parent's depth already set. The root, node 2n - 2, keeps depth 0.
    for (int node = 2 * n - 3; node >= 0; --node) {
        depth[node] = static_cast<uint8_t>(depth[parent[node]] + 1);
        if (node < n) {
            lengths[order[node]] = depth[node];
            longest = std::max<int>(longest, depth[node]);
        }
    }
    return longest;
}

// Code lengths no longer than `limit`. At least two symbols get a code, so every code is complete, as
// decoders demand; when the tree grows too deep the frequencies are flattened until it fits.
void limited_lengths(const uint32_t* freq_in, int count, int limit, uint8_t* lengths) {
    std::array<uint32_t, 286> freq{};
    std::copy_n(freq_in, count, freq.begin());
    int used = static_cast<int>(std::count_if(freq.begin(), freq.begin() + count, [](uint32_t f) { return f != 0; }));
    // A block without matches has no distance symbols at all; symbols 0 and 1 then get a frequency
    // of 1 and a one-bit code each.
    for (int s = 0; used < 2 && s < count; ++s)
        if (freq[s] == 0) freq[s] = 1, ++used;
    // Halving narrows the gap between frequent and rare symbols, and the `| 1` keeps used symbols
    // from dropping to 0 and losing their code: 8 becomes 5, 2 becomes 1. The loop ends because
    // frequencies sink towards all ones, where 286 symbols need at most 9 bits and 19 need at most
    // 5, within the limits of 15 and 7 used here.
    while (huffman_lengths(freq.data(), count, lengths) > limit)
        for (int s = 0; s < count; ++s)
            if (freq[s] != 0) freq[s] = (freq[s] >> 1) | 1u;
}

// Canonical codes for the lengths, bit-reversed for the LSB-first writer.
void canonical_codes(const uint8_t* lengths, int count, uint16_t* codes) {
    std::array<int, 16> per_length{};
    for (int s = 0; s < count; ++s) ++per_length[lengths[s]];
    // Unused symbols have length 0 and must not take up code space, so their count is cleared
    // before the first codes are derived.
    per_length[0] = 0;
    std::array<uint32_t, 16> next{};
    uint32_t code = 0;
    for (int bits = 1; bits < 16; ++bits) next[bits] = code = (code + per_length[bits - 1]) << 1;
    for (int s = 0; s < count; ++s) {
        const int len = lengths[s];
        if (len == 0) continue;
        const uint32_t c = next[len]++;
        uint32_t reversed = 0;
        for (int i = 0; i < len; ++i) reversed |= ((c >> i) & 1u) << (len - 1 - i);
        codes[s] = static_cast<uint16_t>(reversed);
    }
}

// A Huffman code of up to 286 symbols: lengths and codes.
struct Code {
    std::array<uint8_t, 286> lengths{};
    std::array<uint16_t, 286> codes{};

    void build(const uint32_t* freq, int count, int limit) {
        limited_lengths(freq, count, limit, lengths.data());
        canonical_codes(lengths.data(), count, codes.data());
    }
    // A symbol whose frequency was 0 in `build` normally has length 0 and would write nothing, so
    // only counted symbols may be put.
    void put(BitWriter& w, int symbol) const { w.put(codes[symbol], lengths[symbol]); }
};

// The run-length coded code lengths of a dynamic block header: symbols 0-18 and their extra bits.
struct LengthRuns {
    std::array<uint8_t, 286 + 30> symbol{};
    std::array<uint8_t, 286 + 30> extra{};
    int count = 0;

    void add(int s, int e) {
        symbol[count] = static_cast<uint8_t>(s);
        extra[count++] = static_cast<uint8_t>(e);
    }
    // Symbol 18 stands for 11-138 zeros, 17 for 3-10 zeros, and 16 repeats the previous length 3-6
    // times. 150 zeros become 18 with extra 127 and 18 with extra 1. Eight lengths of 8 become 8,
    // then 16 with extra 3, then 8.
    void encode(const uint8_t* lengths, int total) {
        for (int i = 0; i < total;) {
            const uint8_t v = lengths[i];
            int run = 1;
            while (i + run < total && lengths[i + run] == v) ++run;
            i += run;
            if (v == 0) {
                for (; run >= 11; run -= std::min(run, 138)) add(18, std::min(run, 138) - 11);
                if (run >= 3) add(17, run - 3), run = 0;
            } else {
                // Symbol 16 copies the length before it, so the value itself has to be written
                // once first.
                add(v, 0);
                --run;
                for (; run >= 3; run -= std::min(run, 6)) add(16, std::min(run, 6) - 3);
            }
            // What is left is too short for a run symbol and is written out one by one.
            for (; run > 0; --run) add(v, 0);
        }
    }
};

constexpr int run_extra_bits(int symbol) { return symbol == 16 ? 2 : symbol == 17 ? 3 : symbol == 18 ? 7 : 0; }

// Writes `data[begin, end)` as stored blocks of at most 65535 bytes.
void write_stored(BitWriter& w, const unsigned char* data, size_t begin, size_t end, bool last) {
    // The body runs at least once, so empty input still produces a block. 100000 bytes become
    // chunks of 65535 and 34465, and only the chunk that reaches `end` can carry the last-block
    // bit.
    do {
        const size_t size = std::min(end - begin, stored_max);
        w.put(last && begin + size == end ? 1 : 0, 3);
        w.align();
        w.put(static_cast<uint32_t>(size), 16);
        // The size and its complement make exactly 32 bits after `align`, so `put` flushes them
        // and nothing is pending when the bytes are copied straight to `pos`.
        w.put(static_cast<uint32_t>(size ^ 0xFFFF), 16);
        if (size > 0) std::memcpy(w.out + w.pos, data + begin, size);  // empty input may come as null
        w.pos += size;
        begin += size;
    } while (begin < end);
}

// Writes one block of tokens, which stand for `data[begin, end)`, with codes fitted to it, or stored
// when that is shorter.
void write_block(BitWriter& w, const uint32_t* tokens, size_t token_count, const unsigned char* data, size_t begin,
                 size_t end, bool last) {
    std::array<uint32_t, 286> literal_freq{};
    std::array<uint32_t, 30> distance_freq{};
    for (size_t i = 0; i < token_count; ++i) {
        const uint32_t t = tokens[i];
        if (t & match_flag) {
            ++literal_freq[257 + symbols.length[(t >> 16) & 0xFF]];
            ++distance_freq[distance_symbol(t & 0xFFFF)];
        } else {
            ++literal_freq[t];
        }
    }
    // Every coded block ends with symbol 256, so it needs a code and is counted in the size.
    literal_freq[256] = 1;
    Code literals, distances, lengths_code;
    literals.build(literal_freq.data(), 286, 15);
    distances.build(distance_freq.data(), 30, 15);

    // Trailing unused symbols are left out of the header, down to the format's minimum of 257
    // literal/length codes and 1 distance code.
    int literal_count = 286, distance_count = 30;
    while (literal_count > 257 && literals.lengths[literal_count - 1] == 0) --literal_count;
    while (distance_count > 1 && distances.lengths[distance_count - 1] == 0) --distance_count;
    std::array<uint8_t, 286 + 30> all_lengths{};
    std::copy_n(literals.lengths.begin(), literal_count, all_lengths.begin());
    std::copy_n(distances.lengths.begin(), distance_count, all_lengths.begin() + literal_count);
    LengthRuns runs;
    // Both sets of lengths are encoded as one sequence, so a run may cross from the literal
    // lengths into the distance lengths.
    runs.encode(all_lengths.data(), literal_count + distance_count);
    std::array<uint32_t, 19> run_freq{};
    for (int i = 0; i < runs.count; ++i) ++run_freq[runs.symbol[i]];
    lengths_code.build(run_freq.data(), 19, 7);
    int order_count = 19;
    while (order_count > 4 && lengths_code.lengths[code_length_order[order_count - 1]] == 0) --order_count;

    // Exact size of the coded form: fixed header fields, run-coded lengths, then frequency times
    // code and extra bits for each symbol. A change to what is written below must be matched here,
    // or the choice of form goes wrong.
    uint64_t bits = 3 + 5 + 5 + 4 + 3 * order_count;
    for (int i = 0; i < runs.count; ++i) bits += lengths_code.lengths[runs.symbol[i]] + run_extra_bits(runs.symbol[i]);
    for (int s = 0; s < 286; ++s)
        bits += uint64_t{literal_freq[s]} * (literals.lengths[s] + (s > 256 ? length_extra[s - 257] : 0));
    for (int s = 0; s < 30; ++s) bits += uint64_t{distance_freq[s]} * (distances.lengths[s] + distance_extra[s]);
    // A stored chunk costs 3 header bits, at most 7 bits of padding and 32 bits of sizes. Taking
    // the stored form on a tie or better also limits a block's growth to those 42 bits per chunk,
    // which the output allocation relies on.
    const size_t chunks = std::max<size_t>(1, (end - begin + stored_max - 1) / stored_max);
    if (uint64_t{8} * (end - begin) + chunks * (3 + 7 + 32) <= bits) {
        write_stored(w, data, begin, end, last);
        return;
    }

    w.put(last ? 1 : 0, 1);
    w.put(2, 2);
    // The counts are sent less their minimum: 257, 1 and 4.
    w.put(static_cast<uint32_t>(literal_count - 257), 5);
    w.put(static_cast<uint32_t>(distance_count - 1), 5);
    w.put(static_cast<uint32_t>(order_count - 4), 4);
    for (int i = 0; i < order_count; ++i) w.put(lengths_code.lengths[code_length_order[i]], 3);
    for (int i = 0; i < runs.count; ++i) {
        lengths_code.put(w, runs.symbol[i]);
        if (const int e = run_extra_bits(runs.symbol[i])) w.put(runs.extra[i], e);
    }
    for (size_t i = 0; i < token_count; ++i) {
        const uint32_t t = tokens[i];
        if (!(t & match_flag)) {
            literals.put(w, static_cast<int>(t));
            continue;
        }
        const uint32_t length = ((t >> 16) & 0xFF) + 3;
        const uint32_t distance = t & 0xFFFF;
        const int ls = symbols.length[length - 3];
        const int ds = distance_symbol(distance);
        // The code goes in the low bits and the extra bits directly above it, so one `put` writes
        // both. Distance 1000 sends symbol 19 and then 1000 - 769 = 231 in 8 extra bits. The
        // widest case, 15 + 13 bits for a distance, fits a single `put`.
        w.put(literals.codes[257 + ls] | ((length - length_base[ls]) << literals.lengths[257 + ls]),
              literals.lengths[257 + ls] + length_extra[ls]);
        w.put(distances.codes[ds] | ((distance - distance_base[ds]) << distances.lengths[ds]),
              distances.lengths[ds] + distance_extra[ds]);
    }
    literals.put(w, 256);
}

// Copies through `memcpy` because `p` may be unaligned. Byte order does not matter for the
// equality test and only changes which hash bucket is used.
uint32_t load32(const unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Reads 4 bytes, so the caller must check that they exist. The top 15 bits of the product are
// kept, as they depend on all four bytes.
uint32_t hash_at(const unsigned char* p) { return (load32(p) * 2654435761u) >> (32 - hash_bits); }

// How many bytes from `a` and `b` agree, up to `limit`; eight at a time.
int match_length(const unsigned char* a, const unsigned char* b, int limit) {
    int len = 0;
    for (; len + 8 <= limit; len += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + len, 8);
        std::memcpy(&y, b + len, 8);
        // The lowest set bit on a little-endian machine, or the highest on a big-endian one, lies
        // in the first byte that differs: bit 19 set first means two bytes agree.
        if (const uint64_t diff = x ^ y) {
            if constexpr (std::endian::native == std::endian::little)
                return len + std::countr_zero(diff) / 8;
            else
                return len + std::countl_zero(diff) / 8;
        }
    }
    while (len < limit && a[len] == b[len]) ++len;
    return len;
}

uint32_t adler32(const unsigned char* data, size_t size) {
    uint32_t a = 1, b = 0;
    while (size > 0) {
        const size_t n = std::min<size_t>(size, 5552);  // the most bytes before the sums can overflow
        // `a` is updated first and the new value is then added to `b`, as the checksum requires.
        // Empty data gives 1.
        for (size_t i = 0; i < n; ++i) b += a += data[i];
        a %= 65521;
        b %= 65521;
        data += n;
        size -= n;
    }
    return (b << 16) | a;
}

// Hash chains over the last 32 KB: the newest position per hash, and each position's older neighbour.
struct Matcher {
    // Positions must be inserted in rising order. `head` starts at -1 for an empty chain, while
    // `prev` needs no initialisation: a slot is reached only through a position whose insertion
    // wrote it.
    const unsigned char* data;
    size_t size;
    int32_t* head;
    int32_t* prev;

    void insert(size_t p) {
        // The last three positions have no full four bytes to hash and are left out.
        if (p + min_match > size) return;
        const uint32_t h = hash_at(data + p);
        prev[p & window_mask] = head[h];
        head[h] = static_cast<int32_t>(p);
    }
    // The longest match for `p` among its chain (inserting `p`); its length is 0 below `min_match`.
    int find(size_t p, SearchEffort effort, uint32_t& distance) {
        // `distance` is written only when a match is found; on a result of 0 it keeps the caller's
        // value.
        if (p + min_match > size) return 0;
        const uint32_t h = hash_at(data + p);
        int32_t candidate = head[h];
        prev[p & window_mask] = candidate;
        head[h] = static_cast<int32_t>(p);
        const int limit = static_cast<int>(std::min<size_t>(max_match, size - p));
        const unsigned char* here = data + p;
        const uint32_t first = load32(here);
        int best = min_match - 1;
        for (int chain = effort.chain; candidate >= 0 && chain > 0; --chain) {
            const size_t back = p - static_cast<size_t>(candidate);
            // Chains run from newer to older positions, so everything after this candidate is
            // farther away still.
            if (back > static_cast<size_t>(max_distance)) break;
            const unsigned char* there = data + candidate;
            // A longer match must also agree at index `best`, so this one byte rejects most
            // candidates cheaply. The index stays inside the input because the search stops once
            // `best` reaches `limit`.
            if (there[best] == here[best] && load32(there) == first) {
                const int len = match_length(there, here, limit);
                // Only a strictly longer match replaces the best one, so among equals the nearest
                // wins, with its fewer extra bits.
                if (len > best) {
                    best = len;
                    distance = static_cast<uint32_t>(back);
                    if (len >= effort.nice || len == limit) break;
                }
            }
            candidate = prev[candidate & window_mask];
        }
        return best >= min_match ? best : 0;
    }
};

}  // namespace

// The caller releases the result with `std::free`. Null means an allocation failed, and
// `*out_length` is then not written. A `length` of 0 or less counts as empty input and gives an
// 11-byte stream; `level` is clamped to 0..9.
unsigned char* zlib_compress(const unsigned char* data, int length, int* out_length, int level) {
    const size_t size = length > 0 ? static_cast<size_t>(length) : 0;
    const SearchEffort effort = efforts[static_cast<size_t>(std::clamp(level, 0, 9))];
    // Stored blocks bound the output: the input plus a few bytes per block.
    auto* out = static_cast<unsigned char*>(std::malloc(size + size / 1024 + 1024));
    // One allocation holds 32768 `head` entries, 32768 `prev` entries and the token buffer, in
    // that order, so a single `free` releases all three.
    const size_t table_entries = (size_t{1} << hash_bits) + window_mask + 1;
    auto* tables = static_cast<int32_t*>(std::malloc(table_entries * sizeof(int32_t) + block_tokens * 4));
    if (out == nullptr || tables == nullptr) {
        std::free(out);
        std::free(tables);
        return nullptr;
    }
    Matcher matcher{data, size, tables, tables + (size_t{1} << hash_bits)};
    std::fill_n(matcher.head, size_t{1} << hash_bits, -1);
    auto* tokens = reinterpret_cast<uint32_t*>(tables + table_entries);

    BitWriter w{out};
    w.put(0x78 | (0x9C << 8), 16);  // deflate with a 32 KB window; the check bits make it a multiple of 31
    size_t token_count = 0, block_begin = 0;
    for (size_t p = 0; p < size;) {
        uint32_t distance = 0;
        const int len = effort.chain > 0 ? matcher.find(p, effort, distance) : 0;
        if (len >= min_match) {
            tokens[token_count++] = match_flag | static_cast<uint32_t>(len - 3) << 16 | distance;
            // Long runs (the clear background) are not worth indexing in full: their end is enough.
            if (len <= 32)
                for (size_t q = p + 1; q < p + static_cast<size_t>(len); ++q) matcher.insert(q);
            else
                matcher.insert(p + static_cast<size_t>(len) - 1);
            p += static_cast<size_t>(len);
        } else {
            // Without a match, one byte is emitted as a literal and the search moves on by one.
            tokens[token_count++] = data[p++];
        }
        if (token_count == block_tokens) {
            // More input may follow, so the block is not marked last. The matcher's tables are
            // kept, and matches in the next block may reach back into this one.
            write_block(w, tokens, token_count, data, block_begin, p, false);
            token_count = 0;
            block_begin = p;
        }
    }
    // Runs in every case, so exactly one block is marked last. It has no tokens if the input is
    // empty or ended just as the buffer filled.
    write_block(w, tokens, token_count, data, block_begin, size, true);
    w.align();
    const uint32_t check = adler32(data, size);
    // The checksum covers the uncompressed data and goes out high byte first, unlike the LSB-first
    // bits before it.
    for (int shift = 24; shift >= 0; shift -= 8) out[w.pos++] = static_cast<unsigned char>(check >> shift);
    std::free(tables);
    *out_length = static_cast<int>(w.pos);
    return out;
}

}  // namespace ostrel
