#pragma once

#include <toolkit/font.h>

#include <windows.h>

namespace toolkit::win32 {

// A GDI font made from a control's font, kept until the font changes.
class GdiFont {
public:
    GdiFont() = default;
    ~GdiFont();
    GdiFont(const GdiFont&) = delete;
    GdiFont& operator=(const GdiFont&) = delete;

    // The handle for `font`, made anew only when it differs from the last one.
    HFONT handle(const Font& font);

private:
    HFONT handle_ = nullptr;
    Font made_;
};

} // namespace toolkit::win32
