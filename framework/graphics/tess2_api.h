// The C interface of libtess2 as this program calls it. Debian ships the library (libtess2-tulip-5.4) without
// a header, so the declarations live here; they follow the library's float build.
#pragma once

extern "C" {

typedef float TESSreal;
typedef int TESSindex;
typedef struct TESStesselator TESStesselator;

// Marks an element corner or an output vertex that has no counterpart.
#define TESS_UNDEF (~(TESSindex)0)

enum TessWindingRule {
    TESS_WINDING_ODD = 0,
    TESS_WINDING_NONZERO = 1,
    TESS_WINDING_POSITIVE = 2,
    TESS_WINDING_NEGATIVE = 3,
    TESS_WINDING_ABS_GEQ_TWO = 4,
};

enum TessElementType {
    TESS_POLYGONS = 0,
    TESS_CONNECTED_POLYGONS = 1,
    TESS_BOUNDARY_CONTOURS = 2,
};

// Custom memory management; a null member (or a null struct) uses the C library.
typedef struct TESSalloc {
    void* (*memalloc)(void* user_data, unsigned int size);
    void* (*memrealloc)(void* user_data, void* ptr, unsigned int size);
    void (*memfree)(void* user_data, void* ptr);
    void* userData;
    int meshEdgeBucketSize;
    int meshVertexBucketSize;
    int meshFaceBucketSize;
    int dictNodeBucketSize;
    int regionBucketSize;
    int extraVertices;  // room for vertices created at intersections
} TESSalloc;

TESStesselator* tessNewTess(TESSalloc* alloc);
void tessDeleteTess(TESStesselator* tess);
// Adds one contour of `count` points of `size` (2 or 3) coordinates, `stride` bytes apart.
void tessAddContour(TESStesselator* tess, int size, const void* pointer, int stride, int count);
// Tessellates every contour added since the last call; 1 on success.
int tessTesselate(TESStesselator* tess, int windingRule, int elementType, int polySize, int vertexSize,
                  const TESSreal* normal);
int tessGetVertexCount(TESStesselator* tess);
const TESSreal* tessGetVertices(TESStesselator* tess);
// For each output vertex, the index of the input point it came from (in order of addition), or TESS_UNDEF for
// one the tessellator created at an intersection.
const TESSindex* tessGetVertexIndices(TESStesselator* tess);
int tessGetElementCount(TESStesselator* tess);
const TESSindex* tessGetElements(TESStesselator* tess);
}
