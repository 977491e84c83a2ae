// How the readers that face the network or the line cost as one read grows: for each, one read
// of 4 KiB to 4 MiB of the input that costs it most, and the time it takes per MiB. A reader
// linear in its bytes keeps that figure flat down the column; one that goes over its buffer
// again for every unit it reads shows it growing with the read. Prints one line a reader and
// size: "reader bytes ms_per_mib", then the table (bench/reader_speed.sh sets two builds side
// by side).
#include <phone_tool/at_interpreter.h>
#include <phone_tool/script_parser.h>
#include <phone_web/keypad_protocol.h>
#include <phone_web/request_head.h>
#include <phone_web/websocket_frames.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t sizes[] = {4 << 10, 16 << 10, 64 << 10, 256 << 10, 1 << 20, 4 << 20};

// `unit` repeated to `bytes`, cut at a whole unit.
std::string repeated(std::string_view unit, std::size_t bytes) {
    std::string out;
    out.reserve(bytes + unit.size());
    while (out.size() + unit.size() <= bytes) {
        out += unit;
    }
    return out;
}

std::string maskedFrame(std::uint8_t first, std::string_view payload) {
    std::string frame =
        phone_web::WebSocketReader::frame(phone_web::WebSocketReader::Kind::Text, payload);
    frame[0] = static_cast<char>(first);
    frame[1] = static_cast<char>(frame[1] | 0x80);
    const char mask[4] = {'\x11', '\x22', '\x33', '\x44'};
    std::string masked = frame.substr(0, 2) + std::string(mask, 4);
    for (std::size_t k = 0; k < payload.size(); ++k) {
        masked += static_cast<char>(payload[k] ^ mask[k % 4]);
    }
    return masked;
}

struct Reader {
    const char* name;
    const char* input;
    std::function<std::string(std::size_t)> make;
    // Reads `bytes` in one read; returns something of what it read, so that nothing is
    // optimised away.
    std::function<std::size_t(const std::string&)> read;
};

std::vector<Reader> readers() {
    return {
        {"frames", "empty pongs (6-byte frames)",
         [](std::size_t n) { return repeated(maskedFrame(0x8A, ""), n); },
         [](const std::string& bytes) {
             // The messages' list is kept from read to read, as a shell would keep it, so that
             // the figure is the reader's and not the first touch of a fresh list's pages.
             static std::vector<phone_web::WebSocketReader::Message> out;
             out.clear();
             phone_web::WebSocketReader reader(64);
             reader.feed(bytes, out);
             return out.size();
         }},
        {"request head", "fields and no end (peeked whole)",
         [](std::size_t n) {
             return "GET / HTTP/1.1\r\n" + repeated("X-Pad: aaaaaaaaaaaaaaaaaa\r\n", n);
         },
         [](const std::string& bytes) {
             return static_cast<std::size_t>(phone_web::RequestHead::parse(bytes).status);
         }},
        {"AT commands", "AT+CMER=3,2,0,0,0 lines",
         [](std::size_t n) { return repeated("AT+CMER=3,2,0,0,0\r", n); },
         [](const std::string& bytes) {
             phone_tool::AtInterpreter at;
             return at.receive(bytes).lines.size();
         }},
        {"AT padded line", "AT, 498 A, LFs, CR",
         [](std::size_t n) {
             std::string line = "AT" + std::string(498, 'A');
             return line + std::string(n - line.size() - 1, '\n') + "\r";
         },
         [](const std::string& bytes) {
             phone_tool::AtInterpreter at;
             at.receive("ATE0\r");
             const phone_tool::AtInterpreter::Result result = at.receive(bytes);
             return result.lines.size() + result.lines.at(0).raw.size();
         }},
        {"script", "hold and expect lines",
         [](std::size_t n) { return repeated("hold 1 1000\nexpect AT+CMER=3,2 2000\n", n); },
         [](const std::string& bytes) {
             return phone_tool::ScriptParser::parse(bytes).steps.size();
         }},
        {"key messages", "key frames, each parsed",
         [](std::size_t n) { return repeated(maskedFrame(0x81, R"({"key":"1","down":true})"), n); },
         [](const std::string& bytes) {
             static std::vector<phone_web::WebSocketReader::Message> out;
             out.clear();
             phone_web::WebSocketReader reader(phone_web::KeypadProtocol::maxMessageBytes);
             reader.feed(bytes, out);
             std::size_t keys = 0;
             for (const auto& message : out) {
                 keys += phone_web::KeypadProtocol::parse(message.payload).has_value();
             }
             return keys;
         }},
    };
}

} // namespace

int main() {
    std::vector<std::vector<double>> table;
    const std::vector<Reader> all = readers();
    for (const Reader& reader : all) {
        std::vector<double> row;
        for (std::size_t size : sizes) {
            const std::string bytes = reader.make(size);
            // The best of a few reads, as many as fit in a quarter of a second (at least 3, or
            // one for a read that takes longer than a few seconds).
            double best = 1e300;
            std::size_t sink = 0;
            const Clock::time_point start = Clock::now();
            for (int round = 0;; ++round) {
                const Clock::time_point before = Clock::now();
                sink += reader.read(bytes);
                const double seconds = std::chrono::duration<double>(Clock::now() - before).count();
                best = std::min(best, seconds);
                const double spent = std::chrono::duration<double>(Clock::now() - start).count();
                if ((round >= 2 && spent > 0.25) || spent > 5) {
                    break;
                }
            }
            const double msPerMiB = best * 1000 / (static_cast<double>(bytes.size()) / (1 << 20));
            std::printf("%s\t%zu\t%.4f\t%zu\n", reader.name, size, msPerMiB, sink);
            std::fflush(stdout);
            row.push_back(msPerMiB);
        }
        table.push_back(row);
    }
    std::printf("\nms per MiB, one read of:\n%-16s", "reader");
    for (std::size_t size : sizes) {
        std::printf("%10s", size < (1 << 20) ? (std::to_string(size >> 10) + " KiB").c_str()
                                             : (std::to_string(size >> 20) + " MiB").c_str());
    }
    std::printf("%14s\n", "4 MiB/4 KiB");
    for (std::size_t r = 0; r < all.size(); ++r) {
        std::printf("%-16s", all[r].name);
        for (double v : table[r]) {
            std::printf("%10.3f", v);
        }
        std::printf("%14.2f\n", table[r].back() / table[r].front());
    }
    return 0;
}
