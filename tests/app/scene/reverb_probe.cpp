// Runs the reverb over a file of float32 records (left, right, damp, room and wet targets) and
// writes the output frames (left, right) as float32, for comparison with an outside reference.
#include <cstdio>
#include <vector>

#include "app/scene/reverb.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: reverb_probe <records.f32> <out.f32>\n");
        return 2;
    }
    std::FILE* in = std::fopen(argv[1], "rb");
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!in || !out) return 1;
    Reverb reverb;
    float record[5];
    while (std::fread(record, sizeof(float), 5, in) == 5) {
        reverb.damp_target = record[2];
        reverb.room_target = record[3];
        reverb.wet_target = record[4];
        float io[2] = {record[0], record[1]};
        reverb.process(io);
        std::fwrite(io, sizeof(float), 2, out);
    }
    std::fclose(in);
    return std::fclose(out) == 0 ? 0 : 1;
}
