// The phone session fed a recorded byte log of the virtual phone (recorded/drive.log, made by
// record_phone_log.py from recorded/drive.script): each read at its time, in the pieces the
// port gave. The phone paces its output at the line's speed, so reports arrive split across
// reads, and several come in one read.
#include <phone/session.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace recorded {
std::span<const unsigned char> storedFile(std::string_view name);
}

namespace {

using phone::KeyReport;
using phone::Session;
using phone::SessionEvent;

struct Read {
    std::int64_t atMs;
    std::string bytes;
};

std::vector<Read> readLog(std::string_view name) {
    const std::span<const unsigned char> file = recorded::storedFile(name);
    std::istringstream lines(std::string(file.begin(), file.end()));
    std::vector<Read> reads;
    Read read;
    std::string hex;
    while (lines >> read.atMs >> hex) {
        read.bytes.clear();
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            read.bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        reads.push_back(read);
    }
    return reads;
}

TEST(RecordedPhoneLog, TheVirtualPhonesDriveYieldsItsKeysInOrderAtTheReadsThatEndThem) {
    const std::vector<Read> reads = readLog("drive.log");
    ASSERT_FALSE(reads.empty()) << "drive.log is not built in";

    Session session;
    session.start(0);
    std::vector<std::pair<std::int64_t, std::string>> written;
    std::vector<std::pair<std::int64_t, KeyReport>> reports;
    std::vector<SessionEvent> events;
    const auto take = [&](std::int64_t now) {
        for (std::string& line : session.takeLines())
            written.emplace_back(now, std::move(line));
        for (const KeyReport& report : session.takeReports())
            reports.emplace_back(now, report);
        for (const SessionEvent& event : session.takeEvents())
            events.push_back(event);
    };
    // Polled every 10 ms as the recorder polled, the reads at their times.
    std::size_t next = 0;
    for (std::int64_t now = 0; now <= reads.back().atMs + 2500; now += 10) {
        session.advance(now);
        while (next < reads.size() && reads[next].atMs <= now)
            session.receive(reads[next++].bytes);
        take(now);
    }

    // The recorder wrote the handshake when the session asks for it.
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[0], (std::pair<std::int64_t, std::string>{2000, "AT*EAM=\"Ruvelta\"\r"}));
    EXPECT_EQ(written[2].first, 3500);
    EXPECT_EQ(events, (std::vector<SessionEvent>{{SessionEvent::Kind::Ready}}));

    // Echoes and "OK" say nothing; each report counts once its line has ended. The up key comes
    // as the escape character, the joystick as a colon.
    const std::vector<std::pair<std::int64_t, KeyReport>> expected = {
        {3730, {'1', true}}, {3880, {'2', true}},  {4030, {'2', false}}, {4120, {'1', false}},
        {4220, {'<', true}}, {4350, {'<', false}}, {4370, {'>', true}},  {4470, {'>', false}},
        {4490, {27, true}},  {4570, {':', true}},  {4590, {':', false}}, {4600, {27, false}},
        {4670, {'v', true}}, {4750, {'v', false}}, {4760, {'*', true}},  {4810, {'*', false}},
        {4820, {'4', true}}, {5010, {'4', false}},
    };
    EXPECT_EQ(reports, expected);
    EXPECT_EQ(session.last(), (KeyReport{'4', false}));
    EXPECT_TRUE(session.active());
}

} // namespace
