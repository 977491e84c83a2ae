/*
 * Checks the log's text byte for byte: first how quote() escapes strings, then whole lines written
 * to a string stream under a clock that the test sets.
 */
#include <gtest/gtest.h>
#include <phone_tool/json_log.h>

#include <sstream>
#include <string>

namespace phone_tool {
namespace {

TEST(JsonLog, QuotesEveryByteSoThatItShows) {
    const struct {
        std::string bytes;
        const char* json;
    } cases[] = {
        {"AT+CMER=3,2,0,0,0\r", R"("AT+CMER=3,2,0,0,0\r")"},
        {"AT*EAM=\"Ruvelta\"\r\n", R"("AT*EAM=\"Ruvelta\"\r\n")"},
        {"a\\b\tc", R"("a\\b\tc")"},
        {std::string("\x1b\x14\x00\x7f", 4), R"("\u001b\u0014\u0000\u007f")"},
        {"\xe8\xab\x8b", R"("\u00e8\u00ab\u008b")"},
        {"", R"("")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JsonLog::quote(c.bytes), c.json);
    }
}

TEST(JsonLog, WritesOneTimedObjectALine) {
    std::ostringstream out;
    std::int64_t t = 0;
    // The clock holds t by reference, so assigning t between writes moves the time of the next
    // object.
    JsonLog log(out, [&t] { return JsonLog::Times{t, 1'700'000'000'000 + t}; });
    log.write("started");
    t = 2003;
    log.write("command", {{"raw", std::string_view("AT\r")}, {"result", "OK"}});
    t = 2010;
    log.write("key", {{"key", "#"}, {"pressed", true}, {"sent", false}, {"length", 16}});
    // Fields keep the order in which they were passed, and booleans and numbers stand without
    // quotes.
    EXPECT_EQ(out.str(),
              "{\"t_ms\":0,\"epoch_ms\":1700000000000,\"event\":\"started\"}\n"
              "{\"t_ms\":2003,\"epoch_ms\":1700000002003,\"event\":\"command\",\"raw\":\"AT\\r\","
              "\"result\":\"OK\"}\n"
              "{\"t_ms\":2010,\"epoch_ms\":1700000002010,\"event\":\"key\",\"key\":\"#\","
              "\"pressed\":true,\"sent\":false,\"length\":16}\n");
}

} // namespace
} // namespace phone_tool
