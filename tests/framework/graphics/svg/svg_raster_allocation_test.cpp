// The rasteriser allocates nothing once it has drawn a document: its arrays, pages and scanline are reused.
#include <gtest/gtest.h>

#include <vector>

#include "tests/framework/graphics/svg/svg_raster_test_support.h"
#include "tests/support/allocation_counter.h"

namespace {

// A document with a gradient, dashes, round joins and caps, a cubic curve and an even-odd fill is
// drawn twice by one rasteriser with the same arguments. The first drawing lets the storage grow
// to what this document needs; only the second runs inside the counting scope.
TEST(SvgRasterAllocation, ASecondDrawingOfTheSameDocumentAllocatesNothing) {
    const auto image = svgtest::parse_body(
        "<linearGradient id='g'><stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/>"
        "</linearGradient><rect x='5' y='5' width='80' height='60' rx='9' fill='url(#g)' stroke='#000' "
        "stroke-width='3' stroke-dasharray='4 2' stroke-linejoin='round' stroke-linecap='round'/>"
        "<path d='M10 90 C 30 10 70 10 90 90 Z' fill='#0f0' fill-rule='evenodd' stroke='#00f' stroke-width='5'/>");
    std::vector<unsigned char> pixels(100 * 100 * 4);
    ostrel::SvgRasterizer* r = ostrel::nsvgCreateRasterizer();
    ostrel::nsvgRasterize(r, image.get(), 0, 0, 1, pixels.data(), 100, 100, 400);
    // It outlives the scope so that the count is taken while counting is on and checked after it
    // has ended.
    int allocations = 0;
    {
        kelvane_test::AllocationScope scope;
        ostrel::nsvgRasterize(r, image.get(), 0, 0, 1, pixels.data(), 100, 100, 400);
        allocations = scope.count();
    }
    EXPECT_EQ(allocations, 0);
    ostrel::nsvgDeleteRasterizer(r);
}

}  // namespace
