// The ring buffer through which the shape renderer sends each flush's vertices, instances and transform blocks
// to the GPU: one GL buffer written once per flush through one mapped range, with a fence per written range so
// that a later flush never overwrites data the GPU may still read.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

namespace ostrel {

// What the shape renderer's record writer needs of a stream: room for `count` elements, then handing them over.
// The GL ring below is one; tests put CPU fakes behind it.
class ElementStream {
public:
    virtual ~ElementStream() = default;
    // Where to write `count` elements; `first` becomes the element index of the first one.
    virtual void* map(uint32_t count, uint32_t& first) = 0;
    // Hands the range written since `map` over.
    virtual void commit() = 0;
};

// Sizing: a store grows when it cannot hold one and a half requests of the current size and is then made for
// `growth_factor` of them (at least `min_bytes`, at most `max_bytes`). `max_bytes` is a ceiling: a writer asks
// for at most `request_limit()` elements a map and draws a larger frame in pieces, so the store, and what the
// driver keeps of it, stays the same whatever the frame. (A request above the limit still gets a store of
// exactly its size; the shape renderer never makes one.) A store more than twice what the largest request of
// the last `shrink_window` maps calls for is made smaller. Wrapping onto a range the GPU still reads orphans
// the store (re-specifies it at its size) instead of waiting, once a flush: a frame of many pieces would
// otherwise leave the driver one orphaned copy per wrap, so later wraps wait for the range.
class StreamBuffer : public ElementStream {
public:
    // A written range the GPU may still read, and the sync object that says when it has finished.
    struct FenceRange {
        void* sync = nullptr;  // GLsync
        uint32_t begin = 0;    // elements, half-open
        uint32_t end = 0;
    };

    // What the stream did since it was made: every store specification (growth, shrink, orphaning) costs a
    // driver allocation, so a steady stream adds none.
    struct Counters {
        uint32_t specifications = 0;
        uint64_t specified_bytes = 0;
        uint32_t orphanings = 0;      // of the specifications: a busy range at the wrap
        uint32_t blocking_waits = 0;  // fences waited for without a limit
        uint64_t mapped_bytes = 0;
    };

    StreamBuffer(uint32_t target, uint32_t element_size, uint64_t max_bytes = 0);
    ~StreamBuffer() override;
    StreamBuffer(const StreamBuffer&) = delete;
    StreamBuffer& operator=(const StreamBuffer&) = delete;

    // Replaces `buffer` with a new GL name (deleting the old one); the owner calls it before the first allocate.
    void generate();
    // Discards the store and re-specifies it for `n` elements; every fence is dropped.
    void allocate(uint32_t n);
    void* map(uint32_t count, uint32_t& first) override;
    // Must follow `map` while `buffer` is still bound to `target`.
    void commit() override;
    // Closes the range written in this flush.
    void fence();
    // Waits for and retires the fences overlapping [begin, end).
    void wait_range(uint32_t begin, uint32_t end);
    // The store, in elements, that a request of `count` makes.
    uint32_t store_for(uint32_t count) const;
    // The most elements one map may ask for: `growth_factor` of them fit under the ceiling (the piece being
    // written and the one the GPU may still read). Without a ceiling, no limit.
    uint32_t request_limit() const;
    // Starts a flush: its first wrap onto a busy range may orphan the store again.
    void begin_flush() { may_orphan = true; }

    uint32_t target;
    uint32_t element_size;
    uint32_t growth_factor = 2;     // the request being written and the one the GPU may still read
    uint64_t min_bytes = 1u << 20;  // so that a frame of small flushes does not wrap onto itself
    uint32_t shrink_window = 120;   // maps
    uint32_t buffer = 0;
    uint32_t capacity = 0;   // elements
    uint32_t cursor = 0;     // element where the next write starts
    uint64_t max_bytes = 0;  // 0 = no limit
    uint64_t byte_size = 0;  // current size of the GL store
    std::deque<FenceRange> fences;
    std::vector<uint8_t> staging;  // used when mapping is not possible
    bool mapped = false;
    uint32_t pending_first = 0;
    uint32_t pending_count = 0;
    Counters counters;

private:
    void bind() const;
    void drop_fences();
    // Re-specifies the GL store at `bytes` without data.
    void specify_store(uint64_t bytes);
    // Grows or shrinks the store for a request of `count`.
    void fit_store(uint32_t count);
    // True when no fence over [begin, end) is still pending (polls, never blocks).
    bool range_finished(uint32_t begin, uint32_t end) const;

    uint32_t window_maps = 0;
    uint32_t window_peak = 0;
    bool may_orphan = true;
};

}  // namespace ostrel
