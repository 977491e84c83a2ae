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
    const std::string translated = app.Translate(std::string(source(id)));
    // One pass, so that an argument holding "%2" (a device's name may) is left as it is.
    std::string filled;
    for (std::size_t i = 0; i < translated.size(); ++i) {
        const char next = i + 1 < translated.size() ? translated[i + 1] : '\0';
        const std::size_t number = static_cast<std::size_t>(next - '0');
        if (translated[i] == '%' && next >= '1' && next <= '9' && number <= arguments.size()) {
            filled += *(arguments.begin() + (number - 1));
            ++i;
        } else {
            filled += translated[i];
        }
    }
    return filled;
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
