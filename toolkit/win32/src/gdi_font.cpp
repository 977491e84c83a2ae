#include "gdi_font.h"

#include "text.h"

namespace toolkit::win32 {

GdiFont::~GdiFont() {
    if (handle_ != nullptr)
        DeleteObject(handle_);
}

HFONT GdiFont::handle(const Font& font) {
    if (handle_ != nullptr && font == made_)
        return handle_;
    if (handle_ != nullptr)
        DeleteObject(handle_);
    // A negative height is the character height in pixels, as the design means it. "Arial
    // Black" is a face of its own; the others get the weight the font asks for.
    const int weight = font.Name == "Arial Black" ? FW_BLACK : font.Bold ? FW_BOLD : FW_NORMAL;
    handle_ = CreateFontW(font.Height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                          OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                          DEFAULT_PITCH | FF_SWISS, wide(font.Name).c_str());
    made_ = font;
    return handle_;
}

} // namespace toolkit::win32
