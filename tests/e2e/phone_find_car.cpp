// Finds the car in a screenshot of deskcar and says whether it stands where a drive could have
// taken it.
//
//   phone_find_car SCREEN.ppm X Y HEADING [DIRECTION:TURNRATE:TICKS ...]
//
// X, Y, HEADING: the car's state when the drive began. Each segment is a run of drive ticks
// with one Direction and TurnRate. How many ticks a held key gets depends on when its reports
// land between polls and ticks, and on how late a loaded machine runs the timers, so every
// segment may take SLACK ticks more than given, SLACK being 2 or a fifth of TICKS when that is
// more; and any number fewer, since a timer that a busy machine runs late skips the ticks it
// missed (seen under two busy loops and builds: 6 of a leg's 31 ticks, most of them from one
// short segment). The order of the segments, their directions and turns still decide. The
// drive is replayed with the program's own MoveCar for every such count, and the car is searched
// for in the screenshot at every heading, near the states the replay reached, by drawing it with
// the program's own DrawCar and comparing pixel for pixel (either lamp colour counts, as the lamps
// blink).
//
// Prints "car X Y HEADING match FRACTION reachable yes|no nominal X Y HEADING states N".
// Exit status: 0 when the car is found at a reachable state, 1 when it is found elsewhere,
// 2 when it is not found, 3 for a wrong command line or an unreadable screenshot.
#include <app/car.h>
#include <assets/assets.h>
#include <toolkit/application.h>
#include <toolkit/form.h>
#include <toolkit/headless/headless_platform.h>
#include <toolkit/image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// A whole car pixel must match, but a few may be hidden by whatever lies over the pane.
constexpr double minimumMatch = 0.98;
// How far around the reachable positions the car is searched for, so that a car that went
// astray is still found and reported where it is.
constexpr int searchMargin = 60;
// Renderings are made on a canvas of this size, the car in its middle; a turned car needs at
// most 131 x 131 pixels.
constexpr int stage = 160;

struct State {
    int x;
    int y;
    int heading;
    friend auto operator<=>(const State&, const State&) = default;
};

struct Segment {
    int direction;
    int turnRate;
    int ticks;
};

struct Screen {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};

bool readPpm(const std::string& path, Screen& screen) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> screen.width >> screen.height >> maxValue;
    if (!in || magic != "P6" || maxValue != 255 || screen.width <= 0 || screen.height <= 0)
        return false;
    in.get();
    screen.rgb.resize(static_cast<std::size_t>(screen.width) * screen.height * 3);
    in.read(reinterpret_cast<char*>(screen.rgb.data()),
            static_cast<std::streamsize>(screen.rgb.size()));
    return static_cast<std::size_t>(in.gcount()) == screen.rgb.size();
}

bool parseSegment(const std::string& text, Segment& segment) {
    char colon1 = 0;
    char colon2 = 0;
    std::istringstream in(text);
    in >> segment.direction >> colon1 >> segment.turnRate >> colon2 >> segment.ticks;
    return in && in.eof() && colon1 == ':' && colon2 == ':' && segment.ticks >= 0 &&
           segment.direction >= -1 && segment.direction <= 1;
}

// A car pixel of a rendering: where it lies from the car's centre, in both lamp colours.
struct CarPixel {
    int dx;
    int dy;
    toolkit::Color off;
    toolkit::Color on;
};

bool sameColor(const unsigned char* rgb, toolkit::Color color) {
    return rgb[0] == (color & 0xff) && rgb[1] == ((color >> 8) & 0xff) &&
           rgb[2] == ((color >> 16) & 0xff);
}

class Finder {
public:
    Finder() {
        for (Car* car : {&simulator_, &painter_}) {
            car->InitCarState();
            car->BuildAngleTables();
        }
        painter_.CaptureSprites(assets::carOff(), assets::carOn());
        simulationWindow_->SetBounds(0, 0, 1, 1);
        for (toolkit::Image* image : {simulationBackground_, simulationPane_})
            image->GetCanvas().SetSize(1, 1);
        stageWindow_->SetBounds(0, 0, stage, stage);
        for (toolkit::Image* image : {stageBackground_, stagePane_})
            image->GetCanvas().SetSize(stage, stage);
    }

    // Every state the segments can end in, each segment taking from none to its most ticks.
    std::set<State> reachable(State start, const std::vector<Segment>& segments, State& nominal) {
        std::set<State> states{start};
        nominal = start;
        for (const Segment& segment : segments) {
            const int most = segment.ticks + std::max(2, segment.ticks / 5);
            std::set<State> next;
            for (const State& from : states) {
                State at = from;
                for (int tick = 0; tick <= most; ++tick) {
                    next.insert(at);
                    at = step(at, segment);
                }
            }
            for (int tick = 0; tick < segment.ticks; ++tick)
                nominal = step(nominal, segment);
            states = std::move(next);
        }
        return states;
    }

    std::vector<CarPixel> rendering(int heading) {
        int angle = 270 - heading;
        if (angle < 0)
            angle += 360;
        const toolkit::Canvas off = draw(angle, true);
        const toolkit::Canvas on = draw(angle, false);
        std::vector<CarPixel> pixels;
        for (int y = 0; y < stage; ++y)
            for (int x = 0; x < stage; ++x)
                if (off.Pixel(x, y) != 0)
                    pixels.push_back(
                        {x - stage / 2, y - stage / 2, off.Pixel(x, y), on.Pixel(x, y)});
        // Checked in a scattered order, a wrong place shows after a pixel or two.
        std::vector<CarPixel> scattered;
        const std::size_t n = pixels.size();
        for (std::size_t i = 0, k = 0; i < n; ++i, k = (k + 7919) % n)
            scattered.push_back(pixels[k]);
        return scattered;
    }

private:
    State step(State at, const Segment& segment) {
        simulator_.CarX = at.x;
        simulator_.CarY = at.y;
        simulator_.Heading = at.heading;
        simulator_.Direction = segment.direction;
        simulator_.TurnRate = segment.turnRate;
        simulator_.MoveCar(*simulationPane_);
        // The routes stay within a screen's reach.
        return {static_cast<int>(simulator_.CarX), static_cast<int>(simulator_.CarY),
                simulator_.Heading};
    }

    toolkit::Canvas draw(int angle, bool lampPhase) {
        painter_.LampPhase = lampPhase;
        painter_.DrawCar(*stagePane_, stage / 2, stage / 2, angle);
        return stagePane_->GetCanvas();
    }

    toolkit::headless::HeadlessPlatform platform_;
    toolkit::Application app_{platform_};
    toolkit::Form* simulationWindow_ = app_.CreateForm<toolkit::Form>();
    toolkit::Image* simulationBackground_ =
        simulationWindow_->Create<toolkit::Image>(simulationWindow_);
    toolkit::Image* simulationPane_ = simulationWindow_->Create<toolkit::Image>(simulationWindow_);
    toolkit::Form* stageWindow_ = app_.CreateForm<toolkit::Form>();
    toolkit::Image* stageBackground_ = stageWindow_->Create<toolkit::Image>(stageWindow_);
    toolkit::Image* stagePane_ = stageWindow_->Create<toolkit::Image>(stageWindow_);
    Car simulator_{*simulationBackground_, *simulationWindow_};
    Car painter_{*stageBackground_, *stageWindow_};
};

// The number of car pixels that differ from the screen with the car centred at x, y, counting
// no further than `limit`.
int mismatches(const Screen& screen, const std::vector<CarPixel>& car, int x, int y, int limit) {
    int wrong = 0;
    for (const CarPixel& p : car) {
        const int sx = x + p.dx;
        const int sy = y + p.dy;
        const bool shown = sx >= 0 && sy >= 0 && sx < screen.width && sy < screen.height;
        const unsigned char* rgb =
            shown ? &screen.rgb[(static_cast<std::size_t>(sy) * screen.width + sx) * 3] : nullptr;
        if (!shown || (!sameColor(rgb, p.off) && !sameColor(rgb, p.on))) {
            if (++wrong > limit)
                break;
        }
    }
    return wrong;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::cerr
            << "usage: phone_find_car SCREEN.ppm X Y HEADING [DIRECTION:TURNRATE:TICKS ...]\n";
        return 3;
    }
    Screen screen;
    if (!readPpm(argv[1], screen)) {
        std::cerr << "phone_find_car: " << argv[1] << " is not a binary PPM picture\n";
        return 3;
    }
    const State start{std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4])};
    std::vector<Segment> segments;
    for (int i = 5; i < argc; ++i) {
        Segment segment{};
        if (!parseSegment(argv[i], segment)) {
            std::cerr << "phone_find_car: a segment is DIRECTION:TURNRATE:TICKS, not " << argv[i]
                      << "\n";
            return 3;
        }
        segments.push_back(segment);
    }

    Finder finder;
    State nominal{};
    const std::set<State> states = finder.reachable(start, segments, nominal);
    int left = std::numeric_limits<int>::max();
    int top = left;
    int right = std::numeric_limits<int>::min();
    int bottom = right;
    for (const State& s : states) {
        left = std::min(left, s.x - searchMargin);
        right = std::max(right, s.x + searchMargin);
        top = std::min(top, s.y - searchMargin);
        bottom = std::max(bottom, s.y + searchMargin);
    }

    State best{};
    int bestWrong = std::numeric_limits<int>::max();
    std::size_t bestSize = 1;
    // Headings 0 and 360 look the same; 360 is tried only as the other name of 0 below.
    for (int heading = 0; heading < 360; heading += 5) {
        const std::vector<CarPixel> car = finder.rendering(heading);
        const int limit = static_cast<int>(car.size() * (1 - minimumMatch));
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x) {
                const int wrong = mismatches(screen, car, x, y, std::min(limit, bestWrong));
                if (wrong < bestWrong) {
                    bestWrong = wrong;
                    best = {x, y, heading};
                    bestSize = car.size();
                }
            }
    }

    const double match = 1 - static_cast<double>(bestWrong) / static_cast<double>(bestSize);
    if (best.heading == 0 && states.count({best.x, best.y, 360}) != 0)
        best.heading = 360;
    const bool found = match >= minimumMatch;
    const bool isReachable = found && states.count(best) != 0;
    std::printf("car %d %d %d match %.4f reachable %s nominal %d %d %d states %zu\n", best.x,
                best.y, best.heading, found ? match : 0.0, isReachable ? "yes" : "no", nominal.x,
                nominal.y, nominal.heading, states.size());
    return isReachable ? 0 : found ? 1 : 2;
}
