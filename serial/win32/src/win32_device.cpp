#include "win32_device.h"

#include "win32_errors.h"

namespace serial::win32 {

// The record's codes, flags and bits are Windows' own values, so this backend hands them to
// the system unchanged.
static_assert(ParityNone == NOPARITY && ParityOdd == ODDPARITY && ParityEven == EVENPARITY &&
              ParityMark == MARKPARITY && ParitySpace == SPACEPARITY);
static_assert(OneStopBit == ONESTOPBIT && OneAndAHalfStopBits == ONE5STOPBITS &&
              TwoStopBits == TWOSTOPBITS);
static_assert(RtsControlDisable == RTS_CONTROL_DISABLE && RtsControlEnable == RTS_CONTROL_ENABLE &&
              RtsControlHandshake == RTS_CONTROL_HANDSHAKE);
static_assert(PurgeTxAbort == PURGE_TXABORT && PurgeRxAbort == PURGE_RXABORT &&
              PurgeTxClear == PURGE_TXCLEAR && PurgeRxClear == PURGE_RXCLEAR);
static_assert(ErrorRxOver == CE_RXOVER && ErrorOverrun == CE_OVERRUN &&
              ErrorRxParity == CE_RXPARITY && ErrorFrame == CE_FRAME && ErrorBreak == CE_BREAK);
static_assert(ModemCtsOn == MS_CTS_ON && ModemDsrOn == MS_DSR_ON && ModemRingOn == MS_RING_ON &&
              ModemRlsdOn == MS_RLSD_ON);
static_assert(RaiseRts == SETRTS && LowerRts == CLRRTS && RaiseDtr == SETDTR && LowerDtr == CLRDTR);

DCB toDcb(const LineSettings& s, DCB dcb) {
    dcb.DCBlength = sizeof(DCB);
    dcb.BaudRate = s.BaudRate;
    dcb.fBinary = s.fBinary;
    dcb.fParity = s.fParity;
    dcb.fOutxCtsFlow = s.fOutxCtsFlow;
    dcb.fOutxDsrFlow = s.fOutxDsrFlow;
    dcb.fDtrControl = s.fDtrControl;
    dcb.fDsrSensitivity = s.fDsrSensitivity;
    dcb.fTXContinueOnXoff = s.fTXContinueOnXoff;
    dcb.fOutX = s.fOutX;
    dcb.fInX = s.fInX;
    dcb.fErrorChar = s.fErrorChar;
    dcb.fNull = s.fNull;
    dcb.fRtsControl = s.fRtsControl;
    dcb.fAbortOnError = s.fAbortOnError;
    dcb.XonLim = s.XonLim;
    dcb.XoffLim = s.XoffLim;
    dcb.ByteSize = s.ByteSize;
    dcb.Parity = s.Parity;
    dcb.StopBits = s.StopBits;
    dcb.XonChar = s.XonChar;
    dcb.XoffChar = s.XoffChar;
    dcb.ErrorChar = s.ErrorChar;
    dcb.EofChar = s.EofChar;
    dcb.EvtChar = s.EvtChar;
    return dcb;
}

LineSettings fromDcb(const DCB& dcb) {
    LineSettings s;
    s.DCBlength = dcb.DCBlength;
    s.BaudRate = dcb.BaudRate;
    s.fBinary = dcb.fBinary;
    s.fParity = dcb.fParity;
    s.fOutxCtsFlow = dcb.fOutxCtsFlow;
    s.fOutxDsrFlow = dcb.fOutxDsrFlow;
    s.fDtrControl = static_cast<std::uint8_t>(dcb.fDtrControl);
    s.fDsrSensitivity = dcb.fDsrSensitivity;
    s.fTXContinueOnXoff = dcb.fTXContinueOnXoff;
    s.fOutX = dcb.fOutX;
    s.fInX = dcb.fInX;
    s.fErrorChar = dcb.fErrorChar;
    s.fNull = dcb.fNull;
    s.fRtsControl = static_cast<std::uint8_t>(dcb.fRtsControl);
    s.fAbortOnError = dcb.fAbortOnError;
    s.XonLim = dcb.XonLim;
    s.XoffLim = dcb.XoffLim;
    s.ByteSize = dcb.ByteSize;
    s.Parity = dcb.Parity;
    s.StopBits = dcb.StopBits;
    s.XonChar = dcb.XonChar;
    s.XoffChar = dcb.XoffChar;
    s.ErrorChar = dcb.ErrorChar;
    s.EofChar = dcb.EofChar;
    s.EvtChar = dcb.EvtChar;
    return s;
}

std::unique_ptr<Win32Device> Win32Device::open(const std::wstring& path, OpenFailure& failure) {
    // No sharing: a COM port has one user at a time.
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        failure.kind = kindOfOpenError(error);
        failure.reason = systemText(error);
        return nullptr;
    }
    std::unique_ptr<Win32Device> opened(new Win32Device(handle));
    // Files, pipes and other devices open under such names too; only a COM device has a DCB.
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handle, &dcb) || !opened->setTimeouts()) {
        const DWORD error = GetLastError();
        failure.kind = OpenFailure::Kind::NotASerialDevice;
        failure.reason = systemText(error);
        return nullptr;
    }
    return opened;
}

Win32Device::Win32Device(HANDLE handle) : handle_(handle) {}

Win32Device::~Win32Device() {
    if (handle_ != INVALID_HANDLE_VALUE)
        close();
}

bool Win32Device::failed() {
    if (gone_ == Gone::No)
        gone_ = goneBy(GetLastError());
    return false;
}

bool Win32Device::setTimeouts() {
    // Reads return at once with what is queued. A write has the write timeout in all: a line
    // held by flow control or a peer that stopped reading must not freeze the GUI thread.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 0;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    // 0 would mean no time-out at all.
    timeouts.WriteTotalTimeoutConstant = writeTimeout_ > 0 ? writeTimeout_ : 1;
    return SetCommTimeouts(handle_, &timeouts) != 0;
}

void Win32Device::setWriteTimeout(std::uint32_t milliseconds) {
    if (milliseconds == writeTimeout_)
        return;
    writeTimeout_ = milliseconds;
    if (usable() && !setTimeouts())
        failed();
}

Gone Win32Device::gone() {
    if (handle_ != INVALID_HANDLE_VALUE && gone_ == Gone::No) {
        // Reading the line settings answers at once, clears nothing (as a status query would
        // clear the error bits), and fails as every call does once the device is gone.
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!GetCommState(handle_, &dcb))
            failed();
    }
    return gone_;
}

bool Win32Device::setupQueues(std::uint32_t inQueue, std::uint32_t outQueue) {
    if (!usable())
        return false;
    return SetupComm(handle_, inQueue, outQueue) != 0 || failed();
}

bool Win32Device::purge(std::uint32_t flags) {
    if (!usable())
        return false;
    return PurgeComm(handle_, flags) != 0 || failed();
}

bool Win32Device::getState(LineSettings& settings) {
    if (!usable())
        return false;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handle_, &dcb))
        return failed();
    settings = fromDcb(dcb);
    return true;
}

bool Win32Device::setState(const LineSettings& settings) {
    if (!usable())
        return false;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handle_, &dcb))
        return failed();
    dcb = toDcb(settings, dcb);
    return SetCommState(handle_, &dcb) != 0 || failed();
}

bool Win32Device::clearError(std::uint32_t& errors, CommStatus& status) {
    errors = 0;
    status = CommStatus{};
    if (!usable())
        return false;
    DWORD bits = 0;
    COMSTAT comstat{};
    if (!ClearCommError(handle_, &bits, &comstat))
        return failed();
    errors = bits;
    status.cbInQue = comstat.cbInQue;
    status.cbOutQue = comstat.cbOutQue;
    return true;
}

bool Win32Device::modemStatus(std::uint32_t& bits) {
    if (!usable())
        return false;
    // With no modem lines the link is up for as long as the device is: report what a virtual
    // serial port reports, so that callers that check CTS or DSR keep the link.
    constexpr std::uint32_t virtualLines = ModemCtsOn | ModemDsrOn;
    // A device without the lines does not grow them while it is open, and asking again costs
    // a round trip to the server on every poll under Wine.
    if (noModemLines_) {
        bits = virtualLines;
        return true;
    }
    DWORD lines = 0;
    if (GetCommModemStatus(handle_, &lines)) {
        bits = lines;
        return true;
    }
    if (!meansNoModemLines(GetLastError()))
        return failed();
    noModemLines_ = true;
    bits = virtualLines;
    return true;
}

bool Win32Device::escape(std::uint32_t function) {
    if (!usable())
        return false;
    switch (function) {
    case RaiseRts:
    case LowerRts:
    case RaiseDtr:
    case LowerDtr:
        break;
    default:
        return false;
    }
    if (EscapeCommFunction(handle_, function))
        return true;
    // A device without the line has nothing to drive.
    return meansNoModemLines(GetLastError()) || failed();
}

bool Win32Device::read(unsigned char* buffer, std::uint32_t count, std::uint32_t& delivered) {
    delivered = 0;
    if (!usable())
        return false;
    if (count == 0)
        return true;
    DWORD got = 0;
    if (!ReadFile(handle_, buffer, count, &got, nullptr))
        return failed();
    delivered = got;
    return true;
}

bool Win32Device::write(const unsigned char* data, std::uint32_t count, std::uint32_t& written) {
    written = 0;
    if (!usable())
        return false;
    DWORD sent = 0;
    const BOOL ok = WriteFile(handle_, data, count, &sent, nullptr);
    written = sent;
    if (!ok)
        return failed();
    // A write time-out is a success that sent less.
    return sent == count;
}

bool Win32Device::close() {
    if (handle_ == INVALID_HANDLE_VALUE)
        return false;
    const bool closed = CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return closed && gone_ == Gone::No;
}

} // namespace serial::win32
