// One frame of the car against its two yardsticks, in the same run: a plain copy of the whole
// 1280x1024 pane (what every frame would cost if the restore copied the whole pane) and a copy
// of two 131x131 boxes (the floor: restore the old car, write the new one). After the usual
// table it prints each frame's median as a share of both, with the goals beside them.

#include "car_scene.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>

namespace {

constexpr int paneWidth = 1280;
constexpr int paneHeight = 1024;
constexpr int box = 131;
constexpr int repetitions = 15;

// Something like a desktop: broad gradients with fine detail, no two rows alike.
toolkit::Canvas desktopPicture() {
    toolkit::Canvas picture(paneWidth, paneHeight);
    for (int y = 0; y < paneHeight; ++y)
        for (int x = 0; x < paneWidth; ++x)
            picture.SetPixel(x, y, toolkit::rgb(x / 5, y / 4, (x * 7 + y * 3) & 0xFF));
    return picture;
}

// The main window's parts the car draws with, set up as the program sets them up.
struct Scene : CarScene {
    Scene() {
        showDesktop(desktopPicture());
        startProgramsCar();
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

// A drive tick's frame: the car one step on from the last one, so the restore has the old
// car to take away. Argument 1 is 0 for the lamp-off colours, 1 for the lamp-on ones.
void BM_DrawCarFrame(benchmark::State& state) {
    Scene& s = scene();
    const int angle = static_cast<int>(state.range(0));
    s.car.LampPhase = state.range(1) == 0;
    int step = 0;
    for (auto _ : state) {
        s.car.DrawCar(*s.pane, 512 + 10 * (step & 1), 384, angle);
        ++step;
    }
    benchmark::DoNotOptimize(s.pane->GetCanvas().ScanLine(0));
}

// The first frame at an angle, which also works out what the angle's frames share. A car
// meets each angle once; the drive's headings make 37 different ones.
void BM_DrawCarFirstAtAngle(benchmark::State& state) {
    Scene& s = scene();
    const int angle = static_cast<int>(state.range(0));
    std::optional<Car> fresh;
    int step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fresh.emplace(*s.background, *s.window);
        fresh->LampPhase = true;
        fresh->SinTable = s.car.SinTable;
        fresh->CosTable = s.car.CosTable;
        fresh->SpriteOff = s.car.SpriteOff;
        fresh->SpriteOn = s.car.SpriteOn;
        state.ResumeTiming();
        fresh->DrawCar(*s.pane, 512 + 10 * (step & 1), 384, angle);
        ++step;
    }
    benchmark::DoNotOptimize(s.pane->GetCanvas().ScanLine(0));
}

void BM_FullPaneCopy(benchmark::State& state) {
    const toolkit::Canvas& snapshot = scene().background->GetCanvas();
    toolkit::Canvas pane(paneWidth, paneHeight);
    pane.SetPartialRestore(false);
    for (auto _ : state) {
        pane.BlockCopy(0, 0, paneWidth, paneHeight, snapshot, 0, 0);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(pane.ScanLine(0));
}

void BM_TwoBoxCopy(benchmark::State& state) {
    const toolkit::Canvas& snapshot = scene().background->GetCanvas();
    const toolkit::Canvas carBox(box, box, toolkit::rgb(200, 30, 40));
    toolkit::Canvas pane(paneWidth, paneHeight);
    for (auto _ : state) {
        pane.BlockCopy(446, 318, box, box, snapshot, 446, 318);
        pane.BlockCopy(456, 318, box, box, carBox, 0, 0);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(pane.ScanLine(0));
}

BENCHMARK(BM_DrawCarFrame)
    ->ArgNames({"angle", "lamps"})
    ->ArgsProduct({{0, 45, 90, 179, 181, 270, 359}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(repetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_DrawCarFirstAtAngle)
    ->ArgName("angle")
    ->Arg(45)
    ->Arg(270)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(repetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_FullPaneCopy)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(repetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_TwoBoxCopy)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(repetitions)
    ->ReportAggregatesOnly(true);

// The console table, and the medians kept for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians_[run.run_name.function_name + "/" + run.run_name.args] =
                    run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }

    void printRatios() const {
        const auto full = medians_.find("BM_FullPaneCopy/");
        const auto floor = medians_.find("BM_TwoBoxCopy/");
        if (full == medians_.end() || floor == medians_.end()) {
            std::printf("\nratios need BM_FullPaneCopy and BM_TwoBoxCopy in the run\n");
            return;
        }
        std::printf("\nmedian CPU time per frame: share of a full-pane copy (goal <= 5%%), "
                    "multiple of the two-box copy (goal <= 3x)\n");
        int driveFrames = 0;
        double worstFull = 0;
        double worstFloor = 0;
        for (const auto& [name, seconds] : medians_) {
            if (name.rfind("BM_DrawCar", 0) != 0)
                continue;
            const double ofFull = seconds / full->second;
            const double ofFloor = seconds / floor->second;
            // The goals are for the frames of a drive; a first frame at an angle is shown
            // beside them.
            const bool first = name.rfind("BM_DrawCarFirstAtAngle/", 0) == 0;
            if (!first) {
                ++driveFrames;
                worstFull = std::max(worstFull, ofFull);
                worstFloor = std::max(worstFloor, ofFloor);
            }
            std::printf("  %-34s %8.2f us  %6.2f%% of full pane  %5.2fx two boxes%s\n",
                        name.c_str(), seconds * 1e6, ofFull * 100, ofFloor,
                        first ? "  (once per angle)" : "");
        }
        std::printf("  full-pane copy %.2f us, two-box copy %.2f us\n", full->second * 1e6,
                    floor->second * 1e6);
        if (driveFrames == 0)
            return;
        const bool met = worstFull <= 0.05 && worstFloor <= 3.0;
        std::printf("  worst drive frame: %.2f%% of full pane, %.2fx two boxes: %s\n",
                    worstFull * 100, worstFloor, met ? "goals met" : "GOALS MISSED");
    }

private:
    std::map<std::string, double> medians_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
