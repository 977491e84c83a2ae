#include "app/texts.h"

#include <toolkit/application.h>

#include <array>
#include <utility>

namespace texts {

namespace {

struct Entry {
    Id id;
    std::string_view source;
};

// In the order of Id. The English of each is in translations/deskcar_en.ts.
constexpr std::array entries{
    Entry{Id::ChoosePortPlaceholder, "請選擇通訊埠"},
    Entry{Id::Connecting, "Connecting..."},
    Entry{Id::Send, "Send"},
    Entry{Id::Exit, "Exit"},
    Entry{Id::Go, "Go !!"},
    Entry{Id::ChoosePortFirst, "請先選擇通訊埠編號。"},
    Entry{Id::NotOpened, "COM Port is not opened yet!"},
    Entry{Id::AlreadyOpened, "COM Port has been opened!"},
    // %1: the port, with the device it leads to in brackets when known.
    Entry{Id::CannotOpen, "無法開啟 %1。"},
    // %2: one of the reasons below.
    Entry{Id::CannotOpenBecause, "無法開啟 %1：%2"},
    Entry{Id::NoSuchDevice, "沒有這個裝置。"},
    Entry{Id::PermissionDenied, "沒有使用權限。"},
    Entry{Id::Busy, "通訊埠忙碌中。另一個程式正在使用它；請關閉那個程式後再試一次。"},
    Entry{Id::NotASerialDevice, "這不是序列裝置。"},
    // %1: the system's own words.
    Entry{Id::SystemReason, "%1。"},
    // The link lost; %1: the port.
    Entry{Id::PortRemoved, "手機的通訊埠 %1 已經消失：裝置被移除或關閉了。請重新插上傳輸線，"
                           "或重新開啟手機的藍牙，並檢查通訊埠。然後按「Go !!」重新連線。"},
    Entry{Id::PhoneHungUp, "%1 上的手機掛斷了：傳輸線被拔出、藍牙連線中斷，或手機已關機。"
                           "請檢查連線。然後按「Go !!」重新連線。"},
    Entry{Id::LinesDropped, "%1 上的手機中斷了線路：它的訊號消失了，就像傳輸線被拔出或手機"
                            "關機時一樣。請檢查傳輸線和手機。然後按「Go !!」重新連線。"},
    Entry{Id::WritesRefused, "%1 上的手機停止回應：好幾秒鐘都沒有接收 deskcar 送出的任何資料。"
                             "請確認手機已開機且螢幕沒有鎖定，或重新啟動手機。然後按「Go !!」"
                             "重新連線。"},
    Entry{Id::NoAnswer, "%1 上的手機沒有回應。請確認手機已開機並連接到這個通訊埠（傳輸線已插上，"
                        "或手機已配對且藍牙序列埠已連線），並確認 %1 是手機的通訊埠。"
                        "然後按「Go !!」重新連線。"},
    // The link lost, in the device's own words (%1), which name the phone and the port.
    Entry{Id::DeviceSays, "%1然後按「Go !!」重新連線。"},
    // %1 with %2 in brackets: a port with the device it leads to or the Bluetooth phone; a
    // message with what the system said of it.
    Entry{Id::Bracketed, "%1（%2）"},
    // One sentence after another: a reason, then what to do about it.
    Entry{Id::Sentences, "%1%2"},
    Entry{Id::LeftLocked, "它被一個沒有關閉它就結束的程式鎖住了。"},
    Entry{Id::BluetoothOff, "藍牙已關閉。"},
    // %1: a port name.
    Entry{Id::ConnectOrMapPort, "請確認手機已連接，或在 ~/.config/deskcar/ports 中把 %1 對應到"
                                "手機的序列裝置。"},
    Entry{Id::JoinDialoutGroup, "你的使用者帳號必須有權使用序列裝置：在 Debian 上，請把它加入 "
                                "dialout 群組（sudo adduser $USER dialout），然後重新登入。"},
    Entry{Id::FindWindowsPort, "請確認手機已連接（藍牙手機須已配對），並查看 Windows 給它的 COM "
                               "通訊埠：裝置管理員把它們列在「連接埠 (COM 和 LPT)」之下。"},
    // %1: one program (Process), or several (ListSeparator, ListLastSeparator).
    Entry{Id::HeldByOne, "%1正在使用它。"},
    Entry{Id::HeldByMany, "%1都在使用它。"},
    // %1: a program's name (or UnknownProgram); %2: its process number.
    Entry{Id::Process, "%1（PID %2）"},
    Entry{Id::UnknownProgram, "某個程式"},
    Entry{Id::ListSeparator, "、"},
    Entry{Id::ListLastSeparator, "和"},
    Entry{Id::KeepModemManagerOff,
          "ModemManager 會在看起來像數據機的手機一插上時就佔用它。若要讓它永遠不碰這支手機，"
          "請給裝置加上 udev 屬性 ID_MM_DEVICE_IGNORE=1（deskcar(6) 列出這條規則）；或在開車時"
          "先停止它：sudo systemctl stop ModemManager。"},
    Entry{Id::ModemManagerMayHold, "%1正在執行，可能正在使用它；deskcar 看不到系統服務開啟了"
                                   "哪些通訊埠。"},
    Entry{Id::UnplugDevice, "拔下裝置再重新插上，就能解除鎖定。"},
    Entry{Id::RestartOtherEnd, "只要這個虛擬終端機的另一端還開著，鎖定就會持續：請重新啟動持有"
                               "那一端的 %1，然後再試一次。"},
    // %1: the pseudo-terminal.
    Entry{Id::RestartPseudoTerminalMaker, "只要這個虛擬終端機的另一端還開著，鎖定就會持續："
                                          "請重新啟動建立 %1 的程式，然後再試一次。"},
    // %1: the device.
    Entry{Id::AskFuser, "deskcar 看不到是哪個程式在使用它，因為那個程式以另一個使用者的身分"
                        "執行；sudo fuser -v %1 可以查出它。"},
    Entry{Id::SwitchBluetoothOn, "請在桌面的藍牙設定中開啟藍牙（或執行：bluetoothctl power "
                                 "on），然後再按一次「Go !!」。"},
    // A ports directory (%1) passed over; %2: one of the reasons below, each about a
    // directory (%1).
    Entry{Id::Skipped, "已略過 %1：%2。"},
    Entry{Id::SkippedSymlink, "%1 是符號連結"},
    Entry{Id::SkippedNotADirectory, "%1 不是目錄"},
    Entry{Id::SkippedOtherOwner, "%1 屬於另一個使用者"},
    Entry{Id::SkippedWritableByOthers, "群組或其他使用者可以寫入 %1（chmod go-w %1）"},
    // Where the names a skipped directory maps lead instead.
    Entry{Id::SkippedFallback,
          "它對應的名稱改在另一個通訊埠資料夾中查找，找不到時就開啟系統的序列埠："
          "COM1 是 /dev/ttyS0，依此類推。"},
    // %1: a device.
    Entry{Id::NotPresent, "%1（不存在）"},
    Entry{Id::VirtualPhone, "虛擬手機 %1"},
    // %1: the maker and model, or UnknownUsbDevice.
    Entry{Id::UsbDevice, "%1（USB）"},
    Entry{Id::UnknownUsbDevice, "USB 序列裝置"},
    Entry{Id::BluetoothSerialPort, "藍牙序列埠 %1"},
    Entry{Id::SerialPort, "序列埠 %1"},
    // %1: the phone's name.
    Entry{Id::BluetoothPhone, "%1（藍牙）"},
    Entry{Id::BluetoothPhoneOff, "%1（藍牙已關閉）"},
    // %1: a Windows kernel device.
    Entry{Id::WindowsBluetoothPort, "藍牙序列埠（%1）"},
    Entry{Id::WindowsUsbDevice, "USB 序列裝置（%1）"},
    Entry{Id::WindowsSerialPort, "序列埠（%1）"},
    Entry{Id::Smartphone, "任何智慧型手機（按鍵網頁）"},
    // %1: the phone's name; %2: its port.
    Entry{Id::BluetoothProfileRefused, "無法要求藍牙連線到 %1（%2）：BlueZ 不接受這個程式的"
                                       "設定檔。"},
    Entry{Id::BluetoothNoAnswer, "%1（%2）沒有回應：手機沒有及時接受藍牙連線。請確認手機已開機、"
                                 "在這台電腦附近，而且沒有連線到其他裝置。"},
    Entry{Id::BluetoothLinkDropped, "與 %1（%2）的藍牙連線中斷了：手機超出範圍、已關機，或結束了"
                                    "連線。請檢查手機。"},
    Entry{Id::BluetoothEndedHere, "與 %1（%2）的藍牙連線已在這台電腦上結束：在桌面的藍牙設定"
                                  "中，或由另一個程式中斷。"},
    Entry{Id::ConnectBluetoothOff, "無法連線到 %1（%2）：藍牙已關閉。請在桌面的藍牙設定中開啟"
                                   "藍牙（或執行：bluetoothctl power on）。"},
    Entry{Id::ConnectNotPaired, "無法連線到 %1（%2）：手機沒有與這台電腦配對。請在桌面的藍牙"
                                "設定中（或用 bluetoothctl）重新配對，然後從清單中選擇它。"},
    Entry{Id::ConnectPairingLost, "無法連線到 %1（%2）：手機已不再保有與這台電腦的配對。請在"
                                  "桌面的藍牙設定中（或用 bluetoothctl remove）移除這支手機，"
                                  "再重新配對，然後從清單中選擇它。"},
    Entry{Id::ConnectOutOfReach, "無法連線到 %1（%2）：手機超出範圍。請確認手機已開機、藍牙已"
                                 "開啟，而且在這台電腦附近。"},
    Entry{Id::ConnectRefused, "無法連線到 %1（%2）：手機拒絕了它的序列埠服務。請在手機上允許這個"
                              "連線（並在手機上把這台電腦設為信任的裝置），然後再試一次。"},
    Entry{Id::ConnectUnavailable, "無法連線到 %1（%2）：手機現在沒有可以連線的序列埠服務。請在"
                                  "手機上開啟它的藍牙序列埠（或撥號網路）服務；如果仍然不行，"
                                  "請在桌面的藍牙設定中移除這支手機並重新配對，讓這台電腦重新"
                                  "讀取它的服務。"},
    Entry{Id::ConnectInUse, "無法連線到 %1（%2）：手機的序列埠服務正在使用中，可能是另一個程式"
                            "或 rfcomm 綁定在使用它。請關閉它，然後再試一次。"},
    Entry{Id::ConnectProfileTaken, "無法連線到 %1（%2）：這台電腦上的另一個程式已經在提供藍牙"
                                   "序列埠服務，而 BlueZ 只讓一個程式提供。請關閉那個程式（例如 "
                                   "rfcomm watch 或 rfcomm listen），然後再試一次。"},
    // %3: BlueZ's own words.
    Entry{Id::ConnectFailed, "無法透過藍牙連線到 %1（%2）：%3。"},
    // One line on the stand-in for the desktop's picture; %1: one of the reasons below.
    Entry{Id::NoDesktopPicture, "無法取得桌面的畫面：%1。"},
    // %1: the display platform's name.
    Entry{Id::NotADesktop, "「%1」顯示平台無法讀取螢幕；請在桌面上執行 deskcar"},
    Entry{Id::NoScreen, "沒有螢幕"},
    Entry{Id::NothingFromXServer, "X 伺服器沒有傳回任何畫面"},
    // %1x%2: the picture's size; %3x%4: the screen's.
    Entry{Id::WrongSizeFromXServer, "X 伺服器為 %3x%4 的螢幕傳回了 %1x%2 像素的畫面"},
    Entry{Id::NoSessionBus, "沒有可連到螢幕截圖入口的工作階段匯流排；請從桌面啟動 deskcar"},
    Entry{Id::NoPortal, "沒有任何螢幕截圖入口回應；請安裝 xdg-desktop-portal 和你的桌面所用的入口"
                        "後端"},
    Entry{Id::PortalTurnedDown, "螢幕截圖入口拒絕了這個要求；請檢查桌面的入口後端"},
    Entry{Id::ScreenshotNotAllowed, "螢幕截圖未獲允許；請在桌面的隱私權設定中允許 deskcar 截圖"},
    Entry{Id::PortalFailed, "螢幕截圖入口無法擷取畫面"},
    Entry{Id::PortalNoAnswer, "螢幕截圖入口沒有及時回應；請重新啟動桌面的入口服務"},
    Entry{Id::PortalPictureUnreadable, "無法讀取螢幕截圖入口給的圖片"},
    Entry{Id::PortalNoPicture, "螢幕截圖入口沒有給出任何圖片"},
    // %1,%2 to %3,%4: the part of the pane, its top-left and bottom-right corners.
    Entry{Id::NotOnAnyMonitor, "沒有任何螢幕顯示畫面中從 %1,%2 到 %3,%4 的部分"},
    // %1: the system's error number.
    Entry{Id::WindowRefused, "系統拒絕建立視窗（錯誤 %1）"},
    Entry{Id::ControlRefused, "系統拒絕建立控制項（錯誤 %1）"},
    // Under the keypad page's code, above its address.
    Entry{Id::KeypadScan, "用手機掃描這個代碼，或在手機的瀏覽器中開啟："},
    // %1: the device, as the page's server names it.
    Entry{Id::KeypadHeldBy, "%1 正在使用按鍵。"},
    // %1: the system's own words.
    Entry{Id::KeypadNotServed, "無法提供按鍵網頁：%1"},
    Entry{Id::Usage, "用法：deskcar [-h | --help | --version]\n"},
    // Lines of at most 80 columns, each Chinese character taking two.
    Entry{Id::Help, "\n"
                    "把你的桌面畫面凍結在一個 1280x1024 的視窗裡，讓一台小車在上面行駛，\n"
                    "由手機的按鍵透過序列連線操控。在選擇器中選擇手機的通訊埠，然後按\n"
                    "「Go !!」；按「Exit」、Esc 或 Ctrl+Q 結束。手邊沒有手機：在 deskcar\n"
                    "之後啟動虛擬手機 deskcar-phone。\n"
                    "\n"
                    "  -h, --help  顯示這份說明並結束\n"
                    "  --version   顯示版本並結束\n"},
    // %1: the argument.
    Entry{Id::UnexpectedArgument, "deskcar：無法理解的引數「%1」\n"},
};

constexpr bool inIdOrder() {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (static_cast<std::size_t>(entries[i].id) != i)
            return false;
    }
    return true;
}
static_assert(inIdOrder());

} // namespace

std::string_view source(Id id) {
    return entries[static_cast<std::size_t>(id)].source;
}

std::string text(const toolkit::Application& app, Id id,
                 std::initializer_list<std::string_view> arguments) {
    return filled(app.Translate(std::string(source(id))), arguments);
}

std::string filled(std::string_view translated, std::initializer_list<std::string_view> arguments) {
    // One pass, so that an argument holding "%2" (a device's name may) is left as it is.
    std::string result;
    for (std::size_t i = 0; i < translated.size(); ++i) {
        const char next = i + 1 < translated.size() ? translated[i + 1] : '\0';
        const std::size_t number = static_cast<std::size_t>(next - '0');
        if (translated[i] == '%' && next >= '1' && next <= '9' && number <= arguments.size()) {
            result += *(arguments.begin() + (number - 1));
            ++i;
        } else {
            result += translated[i];
        }
    }
    return result;
}

std::span<const Id> all() {
    static constexpr auto ids = [] {
        std::array<Id, entries.size()> result{};
        for (std::size_t i = 0; i < entries.size(); ++i)
            result[i] = entries[i].id;
        return result;
    }();
    return ids;
}

} // namespace texts
