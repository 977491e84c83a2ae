#pragma once

#include "car_scene.h"

#include <toolkit/types.h>

#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// Reference frames of the program's car: a handful of angles and both lamp phases, drawn on a
// plain pane and kept as small Netpbm PAM files beside the tests (make_car_frames wrote them).
// A pixel the car did not draw has alpha 0, so the frames need no background of their own.
namespace car_frames {

struct Frame {
    int angle = 0;
    bool lampsOn = false;
    // Where the car's point falls in the frame.
    int originX = 0;
    int originY = 0;
    int width = 0;
    int height = 0;
    // Row after row; drawn pixels have a top byte of 0xFF, the others are 0.
    std::vector<toolkit::Color> pixels;
    toolkit::Color at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * width + x];
    }
};

struct Kept {
    int angle;
    bool lampsOn;
};
// Each quadrant, both sides of the mirror at 180, the diagonal, and the lamps lit at two of them.
inline constexpr Kept kept[] = {{0, false},   {30, false},  {30, true},  {90, false},
                                {135, false}, {200, false}, {200, true}, {315, false}};

inline std::string fileName(const Kept& k) {
    char name[40];
    std::snprintf(name, sizeof name, "car_%03d_lamps_%s.pam", k.angle, k.lampsOn ? "on" : "off");
    return name;
}

// The car drawn once at `angle`, cut to what it drew. The pane is large enough for any angle's
// box, and its snapshot has a top byte no car colour has, so every drawn pixel shows.
inline Frame drawFrame(const Kept& k) {
    constexpr int side = 160;
    constexpr toolkit::Color untouched = 0x01000000u;
    CarScene scene;
    scene.showDesktop(toolkit::Canvas(side, side, untouched));
    scene.startProgramsCar();
    // LampPhase true draws the lamp-off colours.
    scene.car.LampPhase = !k.lampsOn;
    scene.car.DrawCar(*scene.pane, side / 2, side / 2, k.angle);
    const toolkit::Canvas& p = scene.pane->GetCanvas();
    int left = side, top = side, right = 0, bottom = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            if (p.Pixel(x, y) != untouched) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x + 1);
                bottom = std::max(bottom, y + 1);
            }
    Frame f{k.angle, k.lampsOn, side / 2 - left, side / 2 - top, right - left, bottom - top, {}};
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const toolkit::Color c = p.Pixel(x, y);
            f.pixels.push_back(c == untouched ? 0u : (c | 0xFF000000u));
        }
    return f;
}

inline std::string encode(const Frame& f) {
    std::ostringstream out;
    out << "P7\n# car at " << f.angle << " degrees, lamps " << (f.lampsOn ? "on" : "off")
        << "\n# origin " << f.originX << ' ' << f.originY << "\nWIDTH " << f.width << "\nHEIGHT "
        << f.height << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    for (const toolkit::Color c : f.pixels) {
        const char rgba[] = {static_cast<char>(toolkit::redOf(c)),
                             static_cast<char>(toolkit::greenOf(c)),
                             static_cast<char>(toolkit::blueOf(c)), static_cast<char>(c >> 24)};
        out.write(rgba, sizeof rgba);
    }
    return out.str();
}

// Reads back what encode() writes, and nothing else.
inline std::optional<Frame> decode(const std::string& bytes) {
    const std::size_t end = bytes.find("ENDHDR\n");
    if (end == std::string::npos)
        return std::nullopt;
    std::istringstream header(bytes.substr(0, end));
    Frame f;
    std::string word;
    while (header >> word) {
        if (word == "#") {
            header >> word;
            if (word == "origin")
                header >> f.originX >> f.originY;
            std::getline(header, word);
        } else if (word == "WIDTH") {
            header >> f.width;
        } else if (word == "HEIGHT") {
            header >> f.height;
        }
    }
    const std::size_t at = end + 7;
    if (f.width <= 0 || f.height <= 0 ||
        bytes.size() - at != static_cast<std::size_t>(f.width) * f.height * 4)
        return std::nullopt;
    for (std::size_t i = at; i < bytes.size(); i += 4) {
        const auto byte = [&](std::size_t n) { return static_cast<unsigned char>(bytes[i + n]); };
        f.pixels.push_back(toolkit::rgb(byte(0), byte(1), byte(2)) |
                           static_cast<toolkit::Color>(byte(3)) << 24);
    }
    return f;
}

} // namespace car_frames
