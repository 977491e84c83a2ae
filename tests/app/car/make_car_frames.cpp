// Writes the car's reference frames into the folder given, from the car as the program draws
// it now: `make_car_frames tests/app/car/frames`. Run it only when a change to the drawing is
// meant to change what the user sees, and look at the frames it writes before keeping them.

#include "car_frames.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_car_frames FOLDER\n");
        return 2;
    }
    for (const car_frames::Kept& k : car_frames::kept) {
        const std::string path = std::string(argv[1]) + "/" + car_frames::fileName(k);
        std::ofstream out(path, std::ios::binary);
        out << car_frames::encode(car_frames::drawFrame(k));
        if (!out) {
            std::fprintf(stderr, "make_car_frames: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
