#!/usr/bin/python3
"""From a key report leaving the virtual phone to the first frame that shows its effect.

    phone_latency.py PHONE_LOG FRAMES [LABEL]

PHONE_LOG: deskcar-phone's JSON-lines log. FRAMES: phone_frames.py's output for deskcar's
window. The drive presses and releases 1 and 4 only, so the car keeps its heading and every
frame either shows it standing (the drawn area is the car's own box) or moving (the area also
covers where it was a step before, so it is taller or wider). A press takes effect with the
first moving frame after its report was queued, a release with the first standing one. A car
clipped at the pane's edge leaves that undecided: such reports are counted and left out.

Prints the count, p50, p99, mean, least and most in milliseconds, one line.
"""
import json
import math
import statistics
import sys

PANE = (1280, 1024)


def percentile(values, p):
    """The nearest-rank percentile."""
    ordered = sorted(values)
    return ordered[max(0, math.ceil(p / 100 * len(ordered)) - 1)]


def main():
    log_path, frames_path = sys.argv[1], sys.argv[2]
    label = sys.argv[3] if len(sys.argv) > 3 else ""
    keys = []
    with open(log_path) as log:
        for line in log:
            event = json.loads(line)
            if event.get("event") == "key" and event.get("sent") and event["key"] in ("1", "4"):
                keys.append((event["epoch_ms"] * 1000, event["pressed"]))
    frames = []
    with open(frames_path) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 5:
                frames.append(tuple(int(p) for p in parts))
    # The car's own box: the drawn area that comes most often while nothing is pressed, before
    # the first report.
    first = keys[0][0]
    sizes = [(w, h) for t, _, _, w, h in frames if t < first and w < 400 and h < 400]
    standing = statistics.mode(sizes)

    latencies = []
    found = []
    missed = 0
    at_edge = 0
    i = 0
    for at_us, pressed in keys:
        while i < len(frames) and frames[i][0] < at_us:
            i += 1
        j = i
        while j < len(frames):
            t, x, y, w, h = frames[j]
            if x <= 0 or y <= 0 or x + w >= PANE[0] or y + h >= PANE[1]:
                # Clipped at the pane's edge, the drawn area no longer tells.
                at_edge += 1
                break
            moving = (w, h) != standing
            if moving == pressed:
                latencies.append((t - at_us) / 1000)
                found.append(((t - at_us) / 1000, at_us, pressed))
                break
            j += 1
        else:
            missed += 1
    print(f"{label:6} reports {len(latencies):4}  p50 {percentile(latencies, 50):6.1f}  "
          f"p99 {percentile(latencies, 99):6.1f}  mean {statistics.mean(latencies):6.1f}  "
          f"min {min(latencies):6.1f}  max {max(latencies):6.1f} ms"
          + (f"  ({missed} with no frame)" if missed else "")
          + (f"  ({at_edge} left out: the car at the pane's edge)" if at_edge else ""))
    slowest = sorted(found, reverse=True)[:3]
    print("       slowest: " + ", ".join(
        f"{ms:.1f} ms ({'press' if pressed else 'release'} at +{(at - first) / 1e6:.1f} s)"
        for ms, at, pressed in slowest))


if __name__ == "__main__":
    main()
