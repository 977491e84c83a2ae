/*
 * Converts text between UTF-8 and UTF-16 with two system calls each way, one to measure and one to
 * fill.
 */
#include "text.h"

#include <windows.h>

namespace toolkit::win32 {

std::wstring wide(const std::string& text) {
    // The system call treats a source length of zero as an error.
    if (text.empty())
        return {};
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                        length);
    return result;
}

std::string narrow(const std::wstring& text) {
    if (text.empty())
        return {};
    // With an explicit source length no terminator is counted and embedded nulls survive; the
    // single unit U+00E9 measures 2 bytes.
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                        length, nullptr, nullptr);
    return result;
}

} // namespace toolkit::win32
