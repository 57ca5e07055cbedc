// Owner of the libtess2 tessellator that fills polygons, with a count of what libtess2 allocates.
#pragma once

#include <cstdint>
#include <memory>

struct TESStesselator;

namespace ostrel {

class Triangulator {
public:
    // Creates the tessellator.
    Triangulator();

    // (Re)creates the tessellator with the counting allocator; the count starts again at 0.
    void allocate();

    std::shared_ptr<TESStesselator> tess;
    int64_t allocated_bytes = 0;  // bytes requested from the counting allocator; never decreases
};

}  // namespace ostrel
