// The phone session as a table: at each time, what it is fed, and what it gives back (the
// lines to write, the key reports, the event).
#include <phone/session.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using phone::KeyReport;
using phone::Loss;
using phone::Session;
using phone::SessionEvent;
using Lines = std::vector<std::string>;
using Reports = std::vector<KeyReport>;

// The carriage return is part of each expected line, because the session hands its lines out ready
// to write.
const std::string eam = "AT*EAM=\"Ruvelta\"\r";
// The same text as speed(3): the handshake itself offers speed 3 before anyone has chosen one.
const std::string eaid = "AT*EAID=1,2,\"Bluetooth Car Speed=3\",100\r";
const std::string cmer = "AT+CMER=3,2,0,0,0\r";
const std::string ok = "\r\nOK\r\n";

// Spelled out here instead of taken from the session, so that a change in the session's own
// wording fails the table.
std::string speed(int n) {
    return "AT*EAID=1,2,\"Bluetooth Car Speed=" + std::to_string(n) + "\",100\r";
}
// A line break on both sides, as a modem sends its unasked reports; the leading one also ends
// whatever stood unfinished before it.
std::string report(const std::string& key, bool pressed) {
    return "\r\n+CKEV: " + key + "," + (pressed ? "1" : "0") + "\r\n";
}

// What the session is fed at a row's time, before its clock is moved there.
struct In {
    // Each kind but Nothing stands for one call on the session, made in the switch of the table's
    // test; Speed may make several.
    enum class Kind { Nothing, Start, Bytes, Discard, Lose, Refuse, Speed };
    Kind kind = Kind::Nothing;
    std::string bytes; // Bytes; the refused line for Refuse
    Loss loss = Loss::NoAnswer;
    std::vector<int> speeds; // chosen one after the other
};
In make(In::Kind kind, std::string bytes = {}, Loss loss = Loss::NoAnswer,
        std::vector<int> speeds = {}) {
    In in;
    in.kind = kind;
    in.bytes = std::move(bytes);
    in.loss = loss;
    in.speeds = std::move(speeds);
    return in;
}
// These constants must stay above the scenarios: globals of one source file are built from top to
// bottom, and the table copies them while it is being built.
const In nothing = make(In::Kind::Nothing);
const In start = make(In::Kind::Start);
const In discard = make(In::Kind::Discard);
In bytes(std::string text) {
    return make(In::Kind::Bytes, std::move(text));
}
In lose(Loss loss) {
    return make(In::Kind::Lose, {}, loss);
}
In refuse(std::string line) {
    return make(In::Kind::Refuse, std::move(line));
}
In chooseSpeeds(std::vector<int> speeds) {
    return make(In::Kind::Speed, {}, Loss::NoAnswer, std::move(speeds));
}

// The empty optional says that the row must give no event at all, not that events are ignored.
const std::optional<SessionEvent> noEvent;
const SessionEvent ready{SessionEvent::Kind::Ready};
SessionEvent lost(Loss reason) {
    return {SessionEvent::Kind::Lost, reason};
}

// The expected values are what comes out at this row alone, since the test empties the session's
// lists after each one. A row with empty lists therefore checks for silence.
struct Row {
    // Milliseconds on the same clock as the start, not since the start: a session started at 1000
    // sends its first command at 3000. Rows must not go back in time.
    Session::Millis at;
    In in;
    Lines lines;
    Reports reports;
    std::optional<SessionEvent> event;
};

struct Scenario {
    const char* name;
    std::vector<Row> rows;
};

// A session started at 0 that has played its handshake and heard the phone's answer.
std::vector<Row> driving(std::vector<Row> then) {
    // The clock jumps from 0 to 3500, so all three commands fall due in one step. The answer at
    // 3600 comes before the 2 s of patience end at 5500; without it the later rows would meet a
    // loss for want of an answer.
    std::vector<Row> rows{
        {0, start, {}, {}, noEvent},
        {3500, nothing, {eam, eaid, cmer}, {}, ready},
        {3600, bytes(ok), {}, {}, noEvent},
    };
    // Rows added here should come after 3600, the time of the last one above.
    rows.insert(rows.end(), then.begin(), then.end());
    return rows;
}

// The commands fall due 2000, 2500 and 3500 ms after the start, and Ready comes with the third.
// Rows one millisecond before a step pin it down: started at 1000, nothing at 2999, the first
// command at 3000. The wait for an answer runs from when the last command was really handed out,
// so a clock that jumps to 6000 gives up at 8000, not at 5500. After an overlong line or a
// discard, text is skipped up to the next line end, which is why a whole report directly behind
// either one yields nothing.
const std::vector<Scenario> scenarios = {
    {"the handshake's bytes and times after the start",
     {
         {1000, start, {}, {}, noEvent},
         {2999, nothing, {}, {}, noEvent},
         {3000, nothing, {eam}, {}, noEvent},
         {3499, nothing, {}, {}, noEvent},
         {3500, nothing, {eaid}, {}, noEvent},
         {4499, bytes(ok), {}, {}, noEvent},
         {4500, nothing, {cmer}, {}, ready},
         {20000, nothing, {}, {}, noEvent},
     }},
    {"silence 2 s past the last command is no answer",
     {
         {0, start, {}, {}, noEvent},
         {2000, nothing, {eam}, {}, noEvent},
         {2500, nothing, {eaid}, {}, noEvent},
         {3500, nothing, {cmer}, {}, ready},
         {5499, nothing, {}, {}, noEvent},
         {5500, nothing, {}, {}, lost(Loss::NoAnswer)},
         {9000, bytes(report("1", true)), {}, {}, noEvent},
     }},
    {"a late clock sends what fell due at once and waits 2 s from then",
     {
         {0, start, {}, {}, noEvent},
         {6000, nothing, {eam, eaid, cmer}, {}, ready},
         {7999, nothing, {}, {}, noEvent},
         {8000, nothing, {}, {}, lost(Loss::NoAnswer)},
     }},
    {"an answer read late, after the deadline, still counts",
     {
         {0, start, {}, {}, noEvent},
         {3500, nothing, {eam, eaid, cmer}, {}, ready},
         {9000, bytes(ok), {}, {}, noEvent},
         {20000, nothing, {}, {}, noEvent},
     }},
    {"the first command refused: no phone to answer",
     {
         {0, start, {}, {}, noEvent},
         {2000, nothing, {eam}, {}, noEvent},
         {2000, refuse(eam), {}, {}, lost(Loss::NoAnswer)},
         {3500, nothing, {}, {}, noEvent},
     }},
    {"later refusals are the port's to judge", driving({
                                                   {3700, refuse(eam), {}, {}, noEvent},
                                                   {3800, refuse(speed(1)), {}, {}, noEvent},
                                                   {9000, nothing, {}, {}, noEvent},
                                               })},
    {"reports split anywhere decode once whole, in order",
     driving({
         {3610, bytes("\r\n+CK"), {}, {}, noEvent},
         {3620, bytes("EV: 1,"), {}, {}, noEvent},
         {3630, bytes("1\r"), {}, {{'1', true}}, noEvent},
         {3640,
          bytes("\n+CKEV: 2,1\r\n\r\nOK\r\n+CKEV: 1,0\n+CKEV: \x1b\x14,1\r+CKEV: 9"),
          {},
          {{'2', true}, {'1', false}, {27, true}},
          noEvent},
         {3650, bytes(",0\r\n"), {}, {{'9', false}}, noEvent},
     })},
    {"an overlong line is given up, the next one counts",
     driving({
         {3610, bytes("+CKEV: 2,1" + std::string(Session::MaxLineLength, 'x')), {}, {}, noEvent},
         {3620, bytes("+CKEV: 3,1\r\n"), {}, {}, noEvent},
         {3630, bytes(report("4", true)), {}, {{'4', true}}, noEvent},
         {3640,
          bytes(std::string(Session::MaxLineLength, 'x') + "\n" + report("5", false)),
          {},
          {{'5', false}},
          noEvent},
     })},
    {"a discard in the middle of a report: the text after it completes nothing",
     driving({
         {3610, bytes("\r\n+CKEV: 1"), {}, {}, noEvent},
         {3620, discard, {}, {}, noEvent},
         {3630, bytes(",1\r\n"), {}, {}, noEvent},
         {3640, bytes("\r\n+CKEV: 1"), {}, {}, noEvent},
         {3650, discard, {}, {}, noEvent},
         {3660, bytes("+CKEV: 4,1\r\n"), {}, {}, noEvent},
         {3670, bytes(report("3", true)), {}, {{'3', true}}, noEvent},
     })},
    {"removed", driving({{4000, lose(Loss::Removed), {}, {}, lost(Loss::Removed)}})},
    {"hung up", driving({{4000, lose(Loss::HungUp), {}, {}, lost(Loss::HungUp)}})},
    {"lines dropped",
     driving({{4000, lose(Loss::LinesDropped), {}, {}, lost(Loss::LinesDropped)}})},
    {"writes refused",
     driving({{4000, lose(Loss::WritesRefused), {}, {}, lost(Loss::WritesRefused)}})},
    {"a loss during the handshake ends it, once",
     {
         {0, start, {}, {}, noEvent},
         {2000, nothing, {eam}, {}, noEvent},
         {2100, lose(Loss::HungUp), {}, {}, lost(Loss::HungUp)},
         {2200, lose(Loss::Removed), {}, {}, noEvent},
         {3500, nothing, {}, {}, noEvent},
         {6000, nothing, {}, {}, noEvent},
     }},
    {"speed changes: one command for the last speed chosen before the lines are taken",
     driving({
         {4000, chooseSpeeds({1}), {speed(1)}, {}, noEvent},
         {4020, nothing, {}, {}, noEvent},
         {4040, chooseSpeeds({2, 1, 3}), {speed(3)}, {}, noEvent},
         {4060, chooseSpeeds({3}), {speed(3)}, {}, noEvent},
     })},
    {"reconnect: the handshake again from the new start, nothing of the last session",
     driving({
         {4000, bytes(report("1", true) + "\r\n+CKEV: 2"), {}, {{'1', true}}, noEvent},
         {4010, bytes(report("4", true)), {}, {{'4', true}}, noEvent},
         {4100, lose(Loss::HungUp), {}, {}, lost(Loss::HungUp)},
         {7000, start, {}, {}, noEvent},
         {7010, bytes(",1\r\n"), {}, {}, noEvent},
         {8999, nothing, {}, {}, noEvent},
         {9000, nothing, {eam}, {}, noEvent},
         {9500, nothing, {eaid}, {}, noEvent},
         {10500, nothing, {cmer}, {}, ready},
         {10600, bytes(report("3", true)), {}, {{'3', true}}, noEvent},
         {13000, nothing, {}, {}, noEvent},
     })},
    {"chosen speeds die with the session",
     driving({
         {4000, lose(Loss::HungUp), {}, {}, lost(Loss::HungUp)},
         {4010, chooseSpeeds({1}), {}, {}, noEvent},
     })},
};

TEST(Session, EachRowGivesItsLinesReportsAndEvent) {
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        // One session lives through all rows of its scenario, so each row builds on those before;
        // the next scenario starts with a new one.
        Session session;
        for (const Row& row : scenario.rows) {
            SCOPED_TRACE("at " + std::to_string(row.at));
            // The input goes in at the clock of the row before; a start is the exception, as it is
            // told the row's own time.
            switch (row.in.kind) {
            case In::Kind::Nothing:
                break;
            case In::Kind::Start:
                session.start(row.at);
                break;
            case In::Kind::Bytes:
                session.receive(row.in.bytes);
                break;
            case In::Kind::Discard:
                session.discarded();
                break;
            case In::Kind::Lose:
                session.lose(row.in.loss);
                break;
            case In::Kind::Refuse:
                session.refused(row.in.bytes);
                break;
            case In::Kind::Speed:
                // All the choices are made before the lines are taken, so 2, 1, 3 must come out as
                // one command for 3.
                for (int speed : row.in.speeds)
                    session.chooseSpeed(speed);
                break;
            }
            // The clock moves after the input, and the order counts: with the last command out at
            // 3500 and an answer read at 9000, the answer is seen before the deadline of 5500 is
            // judged. The other way round, that scenario would end in a loss.
            session.advance(row.at);
            // Taking also empties the list: after the command for speed 1 is taken at 4000, the
            // row at 4020 expects none.
            EXPECT_EQ(session.takeLines(), row.lines);
            EXPECT_EQ(session.takeReports(), row.reports);
            const std::vector<SessionEvent> events = session.takeEvents();
            // The optional becomes a list of none or one, so a second event in the same row fails
            // too, as does one where none is expected.
            EXPECT_EQ(events, row.event ? std::vector<SessionEvent>{*row.event}
                                        : std::vector<SessionEvent>{});
        }
    }
}

TEST(Session, TheLastReportStaysUntilTheNextOneOrANewSession) {
    Session session;
    session.start(0);
    // No advance is needed: reports are decoded while the bytes are received. The answer and the
    // echoed command behind the report are whole lines as well, but neither may replace it as the
    // last one.
    session.receive(report("1", true) + ok + "AT+CMER=3,2,0,0,0\r");
    EXPECT_EQ(session.last(), (KeyReport{'1', true}));
    session.receive(report("1", false));
    EXPECT_EQ(session.last(), (KeyReport{'1', false}));
    // The two reports above were never taken, so the new start has to drop them as well as the
    // last key; otherwise a key of the old session would turn up in the new one.
    session.start(10000);
    EXPECT_EQ(session.last(), KeyReport{});
    EXPECT_TRUE(session.takeReports().empty());
}

TEST(Session, OnlyWellFormedReportsDecode) {
    // An empty report means that the line must be turned down.
    struct Case {
        std::string line;
        std::optional<KeyReport> report;
    };
    // The lines come without their line ends, as decode gets them. The escape key decodes to 27
    // with or without its second character 0x14, but not with 0x28 there. The line with a zero
    // byte as its key is given its length of 10, since built from the literal alone it would stop
    // after the 7 characters before that byte.
    const std::vector<Case> cases = {
        {"+CKEV: 1,1", KeyReport{'1', true}},
        {"+CKEV: #,0", KeyReport{'#', false}},
        // The up arrow as phones send it in their default character set, and the joystick
        // press: two characters each, the first standing for the key.
        {"+CKEV: \x1b\x14,1", KeyReport{27, true}},
        {"+CKEV: \x1b,1", KeyReport{27, true}},
        {"+CKEV: :J,0", KeyReport{':', false}},
        {"OK", std::nullopt},
        {"ERROR", std::nullopt},
        {"AT+CMER=3,2,0,0,0", std::nullopt},
        // No press field, trailing bytes, a press digit other than 0 or 1, a missing comma or
        // space, a key of two ordinary characters, another escape pair, lower case, no key,
        // a control character or a byte outside ASCII as the key.
        {"+CKEV: 1", std::nullopt},
        {"+CKEV: 4,0 x1", std::nullopt},
        {"+CKEV: 4,1 ", std::nullopt},
        {"+CKEV: 4,2", std::nullopt},
        {"+CKEV: 4;1", std::nullopt},
        {"+CKEV:4,1", std::nullopt},
        {"+CKEV: 12,1", std::nullopt},
        {"+CKEV: \x1b\x28,1", std::nullopt},
        {"+ckev: 1,1", std::nullopt},
        {"+CKEV: ,1", std::nullopt},
        {std::string("+CKEV: \0,1", 10), std::nullopt},
        {"+CKEV: \xb1,1", std::nullopt},
    };
    for (const Case& c : cases) {
        // Prints control characters and bytes outside ASCII as escapes, so a failing line can be
        // read in the output.
        SCOPED_TRACE(testing::PrintToString(c.line));
        EXPECT_EQ(Session::decode(c.line), c.report);
    }
}

TEST(Session, AFloodKeepsOnlyTheNewestReports) {
    Session session;
    session.start(0);
    // Three times what the session keeps, with nothing taken in between, so two thirds have to go.
    for (std::size_t i = 0; i < 3 * Session::MaxPendingReports; ++i)
        session.receive(report(i % 2 ? "2" : "3", true));
    // A key and a release that the flood does not contain, so finding it last proves that the old
    // reports were dropped and not the new.
    session.receive(report("8", false));
    const Reports taken = session.takeReports();
    // Stops the test on a wrong count, as back() on an empty list would be undefined.
    ASSERT_EQ(taken.size(), Session::MaxPendingReports);
    EXPECT_EQ(taken.back(), (KeyReport{'8', false}));
}

} // namespace
