/*
 * Stores short strings as files in one folder under the user's application data. Reading and
 * writing share the same name check and folder lookup, and both report failure through the return
 * value instead of throwing an error of their own. A write goes to a second file that then
 * replaces the first, so a reader opening the value's own path finds the old value or the new one.
 */
#include "kept_values.h"

#include "text.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace toolkit::win32 {

namespace {

// More than any value the program keeps: a larger file is not one it wrote.
constexpr DWORD largestValue = 256;

// Letters, digits and hyphens only, so a name can't hold a separator or dot and leave the folder;
// nor can it equal another value's ".new" file.
bool plainName(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) != 0 || c == '-';
    });
}

std::wstring folder() {
    const DWORD size = GetEnvironmentVariableW(L"APPDATA", nullptr, 0);
    if (size == 0)
        return {};
    std::vector<wchar_t> value(size);
    // The first call counts the terminating null, this one doesn't: 31, then 30, for a
    // 30-character path. Any other result means the variable changed in between.
    if (GetEnvironmentVariableW(L"APPDATA", value.data(), size) != size - 1)
        return {};
    return std::wstring(value.data()) + L"\\deskcar";
}

} // namespace

std::optional<std::string> readKeptValue(const std::string& name) {
    const std::wstring dir = folder();
    if (!plainName(name) || dir.empty())
        return std::nullopt;
    const std::wstring path = dir + L"\\" + wide(name);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return std::nullopt;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::optional<std::string> value;
    LARGE_INTEGER size{};
    // A device name such as NUL passes plainName, so the handle must prove to be a disk file. An
    // empty file yields an empty string, not nullopt.
    if (GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size) &&
        size.QuadPart <= largestValue) {
        std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
        DWORD read = 0;
        if (ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) &&
            read == bytes.size())
            value = std::move(bytes);
    }
    CloseHandle(file);
    return value;
}

bool writeKeptValue(const std::string& name, const std::string& value) {
    const std::wstring dir = folder();
    if (!plainName(name) || dir.empty())
        return false;
    if (!CreateDirectoryW(dir.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    // Whole or not at all: written aside, then moved over the last value in one step.
    const std::wstring path = dir + L"\\" + wide(name);
    const std::wstring aside = path + L".new";
    // CREATE_ALWAYS truncates whatever an interrupted write left behind.
    HANDLE file = CreateFileW(aside.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool whole =
        WriteFile(file, value.data(), static_cast<DWORD>(value.size()), &written, nullptr) &&
        written == value.size() && FlushFileBuffers(file);
    // Opened without sharing, the file can't be moved until this handle is closed.
    CloseHandle(file);
    if (whole && MoveFileExW(aside.c_str(), path.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    DeleteFileW(aside.c_str());
    return false;
}

} // namespace toolkit::win32
