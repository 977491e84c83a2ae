#include "win32_errors.h"

#include <serial/port_name.h>

#include <windows.h>

namespace serial::win32 {

OpenFailure::Kind kindOfOpenError(std::uint32_t error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_DEVICE_NOT_CONNECTED:
        return OpenFailure::Kind::NoSuchDevice;
    // A COM port is exclusive by nature: Windows refuses a second open with "access denied".
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
    // Wine's COM port on a Linux tty that another program holds in exclusive mode (TIOCEXCL,
    // as serial programs on Linux set it): the tty's open fails with EBUSY, which Wine passes
    // on as a lock violation.
    case ERROR_LOCK_VIOLATION:
        return OpenFailure::Kind::Busy;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
        return OpenFailure::Kind::NotASerialDevice;
    default:
        return OpenFailure::Kind::Other;
    }
}

Gone goneBy(std::uint32_t error) {
    switch (error) {
    // What a removed USB port returns.
    case ERROR_DEVICE_REMOVED:
    case ERROR_BAD_COMMAND:
    case ERROR_ACCESS_DENIED:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_INVALID_HANDLE:
    case ERROR_GEN_FAILURE:
        return Gone::Removed;
    // A Bluetooth port whose remote link dropped; and Wine's COM port on a pseudo-terminal
    // whose other side closed, which fails with "not ready" from then on.
    case ERROR_DEV_NOT_EXIST:
    case ERROR_NETNAME_DELETED:
    case ERROR_NOT_READY:
        return Gone::HungUp;
    // Not gone: ERROR_OPERATION_ABORTED (a purge, or a line error under fAbortOnError) among
    // others; the next call works.
    default:
        return Gone::No;
    }
}

bool meansNoModemLines(std::uint32_t error) {
    return error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION;
}

std::string systemText(std::uint32_t error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
        reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string result;
    if (length > 0) {
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr,
                                              0, nullptr, nullptr);
        result.resize(static_cast<std::size_t>(bytes));
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), result.data(), bytes,
                            nullptr, nullptr);
    }
    LocalFree(text);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' ||
                               result.back() == ' ' || result.back() == '.'))
        result.pop_back();
    return result.empty() ? "error " + std::to_string(error) : result;
}

std::string dosDeviceTarget(const std::string& name) {
    std::wstring target(1024, L'\0');
    const std::wstring wideName(name.begin(), name.end());
    const DWORD length =
        QueryDosDeviceW(wideName.c_str(), target.data(), static_cast<DWORD>(target.size()));
    if (length == 0)
        return {};
    // The first of the names it lists, which ends at the first zero.
    target.resize(wcslen(target.c_str()));
    const int bytes = WideCharToMultiByte(
        CP_UTF8, 0, target.data(), static_cast<int>(target.size()), nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, target.data(), static_cast<int>(target.size()), result.data(),
                        bytes, nullptr, nullptr);
    return result;
}

Description describeDevice(const std::string& device) {
    if (device.empty())
        return {};
    const auto has = [&device](const char* part) { return device.find(part) != std::string::npos; };
    // The drivers Windows ships for the links a phone comes over.
    if (has("BthModem"))
        return {Description::Kind::WindowsBluetoothPort, device};
    if (has("USBSER"))
        return {Description::Kind::WindowsUsbDevice, device};
    if (has("\\Device\\Serial"))
        return {Description::Kind::WindowsSerialPort, device};
    return {Description::Kind::Device, device};
}

std::wstring devicePath(const std::string& name) {
    const int number = portNumber(name);
    if (number == 0)
        return {};
    return L"\\\\.\\COM" + std::to_wstring(number);
}

} // namespace serial::win32
