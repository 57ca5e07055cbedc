// Whether a picture file holds the picture its header claims. stb_image reads bytes past the end of its input as
// zeros, so a file of a few dozen bytes that claims 16384 x 16384 pixels would decode into a made-up picture of a
// gigabyte; these checks refuse such files before anything is decoded.
#pragma once

#include <cstddef>
#include <string>

namespace ostrel {

// Why `data` cannot hold the `width` x `height` picture its header claims: raw or run-length rows that end before
// the picture does (TGA, BMP, PSD, flat Radiance HDR), or far fewer bytes than any format packs that many pixels
// into. Empty when the data can hold it, and for the checks the decoder makes itself (PNG, PNM, Softimage PIC,
// run-length Radiance HDR).
std::string image_payload_problem(const unsigned char* data, size_t size, int width, int height);

}  // namespace ostrel
