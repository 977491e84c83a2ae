#pragma once

#include <toolkit/types.h>

#include <string>

namespace toolkit {

struct Font {
    std::string Name = "MS Sans Serif";
    // Negative: the character height in pixels, without internal leading.
    int Height = -11;
    bool Bold = false;
    toolkit::Color Color = clWindowText;
    friend bool operator==(const Font&, const Font&) = default;
};

} // namespace toolkit
