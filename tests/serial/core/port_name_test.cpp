#include <serial/port_name.h>

#include <gtest/gtest.h>

namespace serial {
namespace {

// Port names reach the file system (a link in a ports folder) and Windows' device namespace
// ("\\.\COMn"), so only the names the component writes may pass.
TEST(PortName, OnlyCom1ToCom16WrittenExactlyAreNumbered) {
    const struct {
        const char* name;
        int number;
    } cases[] = {
        {"COM1", 1},  {"COM9", 9},  {"COM10", 10}, {"COM15", 15}, {"COM16", 16},  {"COM17", 0},
        {"COM99", 0}, {"COM0", 0},  {"COM01", 0},  {"COM100", 0}, {"", 0},        {"COM", 0},
        {"com1", 0},  {"Com1", 0},  {"COM1 ", 0},  {" COM1", 0},  {"COM1:", 0},   {"COM1a", 0},
        {"COM-1", 0}, {"COM+1", 0}, {"LPT1", 0},   {"COM1/x", 0}, {"../COM1", 0}, {"..\\COM1", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(portNumber(c.name), c.number) << '"' << c.name << '"';
}

} // namespace
} // namespace serial
