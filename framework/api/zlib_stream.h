// The zlib stream inside PNG files: LZ77 matching with Huffman codes fitted to each block, which makes saved
// pictures several times smaller and faster to write than fixed codes do.
#pragma once

namespace ostrel {

// Compresses `length` bytes of `data` into a zlib stream in a block from malloc that the caller frees, and
// stores its size in `out_length`. `level` (0-9) sets how hard the match search tries: higher is smaller and
// slower. Null when memory runs out.
unsigned char* zlib_compress(const unsigned char* data, int length, int* out_length, int level);

}  // namespace ostrel
