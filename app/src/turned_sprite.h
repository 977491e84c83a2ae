#pragma once

#include <app/car_box.h>

#include <cstdint>
#include <vector>

// The part of drawing the car at one folded angle that depends on nothing but that angle's
// table entries: the box, and for each box row the run of box columns whose sprite position
// falls inside the sprite, with that position. Every frame at the angle reuses it.
class TurnedSprite {
public:
    explicit TurnedSprite(const CarBox& box);

    const CarBox& Box() const { return box_; }
    // Whether it was made from exactly these table entries.
    bool MadeFrom(float c, float s) const;

    // Box row j shows sprite pixels in box columns [From(j), To(j)); column From(j) + k shows
    // sprite element SpriteAt(j)[k], the element x * SpriteHeight + y of sprite pixel x, y.
    int From(int j) const { return rows_[j].from; }
    int To(int j) const { return rows_[j].to; }
    const std::uint16_t* SpriteAt(int j) const { return at_.data() + rows_[j].first; }

private:
    // Eight bytes: a car that has turned full circle keeps one for each row of 181 boxes.
    struct Row {
        std::uint16_t from = 0;
        std::uint16_t to = 0;
        std::uint32_t first = 0;
    };
    CarBox box_;
    std::vector<Row> rows_;
    std::vector<std::uint16_t> at_;
};
