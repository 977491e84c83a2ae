// The main window's first frame as the headless toolkit draws it, for the end-to-end test to
// hold the screen against: the window is built over a desktop picture read from a file, with
// no phone on any port, and its pane is written out before any timer could tick.
//
// Usage: render_first_frame DESKTOP.ppm FRAME.ppm [LEGEND.ppm]
//   DESKTOP.ppm  the desktop picture (binary PPM, 8 bits a channel)
//   FRAME.ppm    written: Image1's canvas, the pane the window shows
//   LEGEND.ppm   written: Image2's canvas, the key legend shown in the panel

#include <app/unit1.h>
#include <serial/fake/fake_ports.h>
#include <toolkit/application.h>
#include <toolkit/headless/headless_platform.h>

#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

namespace {

// The next number of a PPM header, past blanks and comments.
int headerNumber(std::istream& in) {
    for (;;) {
        in >> std::ws;
        if (in.peek() != '#')
            break;
        std::string comment;
        std::getline(in, comment);
    }
    int value = -1;
    in >> value;
    if (!in || value < 0)
        throw std::runtime_error("not a binary PPM");
    return value;
}

toolkit::Canvas readPpm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    char magic[2] = {};
    in.read(magic, 2);
    if (magic[0] != 'P' || magic[1] != '6')
        throw std::runtime_error(path + " is not a binary PPM");
    const int width = headerNumber(in);
    const int height = headerNumber(in);
    if (headerNumber(in) != 255 || width == 0 || height == 0 || width > 16384 || height > 16384)
        throw std::runtime_error(path + ": only 8-bit pictures of a sensible size are read");
    in.get(); // the one blank before the pixels

    toolkit::Canvas picture(width, height);
    std::string row(static_cast<std::size_t>(width) * 3, '\0');
    for (int y = 0; y < height; ++y) {
        if (!in.read(row.data(), static_cast<std::streamsize>(row.size())))
            throw std::runtime_error(path + " ends early");
        for (int x = 0; x < width; ++x) {
            const auto byte = [&](int i) { return static_cast<unsigned char>(row[x * 3 + i]); };
            picture.SetPixel(x, y, toolkit::rgb(byte(0), byte(1), byte(2)));
        }
    }
    return picture;
}

void writePpm(const toolkit::Canvas& canvas, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << canvas.Width() << ' ' << canvas.Height() << "\n255\n";
    for (int y = 0; y < canvas.Height(); ++y) {
        for (int x = 0; x < canvas.Width(); ++x) {
            const toolkit::Color c = canvas.Pixel(x, y);
            const char bytes[3] = {static_cast<char>(toolkit::redOf(c)),
                                   static_cast<char>(toolkit::greenOf(c)),
                                   static_cast<char>(toolkit::blueOf(c))};
            out.write(bytes, 3);
        }
    }
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::cerr << "usage: render_first_frame DESKTOP.ppm FRAME.ppm [LEGEND.ppm]\n";
        return 2;
    }
    try {
        serial::fake::FakePorts ports;
        toolkit::headless::HeadlessPlatform platform;
        platform.setDesktop(readPpm(argv[1]));
        toolkit::Application application(platform);
        Form1 = application.CreateForm<TForm1>(ports);
        writePpm(Form1->Image1->GetCanvas(), argv[2]);
        if (argc == 4)
            writePpm(Form1->Image2->GetCanvas(), argv[3]);
    } catch (const std::exception& e) {
        std::cerr << "render_first_frame: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
