#pragma once

// The working values of one drawing of the car: the angle folded onto 0 to 180 and the box
// that the turned sprite rectangle occupies.
struct CarBox {
    int a = 0;
    bool mirrored = false;
    float c = 0;
    float s = 0;
    float minX = 0;
    float minY = 0;
    float maxX = 0;
    float maxY = 0;
    int W = 0;
    int H = 0;
};
