// A window built like the program's main window, on the Qt backend, for the end-to-end test
// and for looking at: the desktop snapshot on a full-size pane, a marker of known colour, a
// bubble backdrop, a transparent label, a legend panel with "Exit", the port selector and
// "Go !!", which starts a square moving across the pane on a 20 ms timer.
//
// It reports what reaches its handlers on standard output, one line each. Options:
//   --dump-desktop FILE   write the desktop picture as a binary PPM before the window shows
//   --close-after MS      close the window by itself after MS milliseconds

#include <toolkit/application.h>
#include <toolkit/button.h>
#include <toolkit/combo_box.h>
#include <toolkit/form.h>
#include <toolkit/image.h>
#include <toolkit/label.h>
#include <toolkit/panel.h>
#include <toolkit/qt/qt_platform.h>
#include <toolkit/timer.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

using namespace toolkit;

namespace {

constexpr int paneWidth = 1280;
constexpr int paneHeight = 1024;

// Red, green and blue all differ, so a swap of any two shows.
constexpr Color markerColor = rgb(0x12, 0x34, 0x56);
constexpr Rect markerArea{600, 700, 610, 710};
constexpr Color squareColor = rgb(0x20, 0xE0, 0x40);
constexpr int squareSize = 30;
constexpr int squareTop = 800;

struct Options {
    std::string dumpDesktop;
    int closeAfter = 0;
};

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--dump-desktop" && i + 1 < argc)
            options.dumpDesktop = argv[++i];
        else if (arg == "--close-after" && i + 1 < argc)
            options.closeAfter = std::atoi(argv[++i]);
        else
            throw std::invalid_argument("unknown option " + arg);
    }
    return options;
}

void writePpm(const Canvas& canvas, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << canvas.Width() << ' ' << canvas.Height() << "\n255\n";
    for (int y = 0; y < canvas.Height(); ++y) {
        for (int x = 0; x < canvas.Width(); ++x) {
            const Color c = canvas.Pixel(x, y);
            const char bytes[3] = {static_cast<char>(redOf(c)), static_cast<char>(greenOf(c)),
                                   static_cast<char>(blueOf(c))};
            out.write(bytes, 3);
        }
    }
}

Font font(const char* name, int height, bool bold, Color color) {
    return Font{name, height, bold, color};
}

class ProbeForm : public Form {
public:
    ProbeForm(Component* owner, const Options& options) : Form(owner) {
        SetCaption("deskcar backend probe");
        SetBounds(193, 143, 726, 540);
        OnClose = [](Object*, CloseAction&) { std::cout << "OnClose" << std::endl; };

        // Creation order mixes graphic and windowed controls on purpose: the backend must
        // still put every image and label beneath the panel, buttons and combo box.
        auto* go = Create<Button>(this);
        go->SetBounds(424, 416, 41, 17);
        go->SetCaption("Go !!");
        go->SetFont(font("Arial", -11, true, clWindowText));
        go->OnClick = [this](Object*) { goClick(); };

        background_ = Create<Image>(this);
        background_->SetVisible(false);
        pane_ = Create<Image>(this);

        auto* label = Create<Label>(this);
        label->SetBounds(376, 460, 90, 15);
        label->SetCaption("Connecting...");
        label->SetColor(clYellow);
        label->SetTransparent(true);
        label->SetFont(font("Arial", -12, true, clMaroon));

        auto* panel = Create<Panel>(this);
        panel->SetBounds(8, 8, 256, 96);
        panel->SetBevelWidth(2);
        panel->SetColor(clGray);
        auto* legend = Create<Image>(panel);
        legend->SetBounds(2, 2, 252, 92);
        legend->SetAutoSize(true);
        legend->SetPicture(legendPicture());
        auto* exit = Create<Button>(panel);
        exit->SetBounds(8, 8, 57, 25);
        exit->SetCaption("Exit");
        exit->SetFont(font("Arial Black", -12, false, clWindowText));
        exit->OnClick = [this](Object*) {
            std::cout << "Exit" << std::endl;
            Close();
        };

        combo_ = Create<ComboBox>(this);
        combo_->SetBounds(364, 388, 105, 23);
        combo_->SetColor(clBlack);
        combo_->SetFont(font("Arial", -12, false, clLime));
        combo_->SetItemHeight(15);
        std::vector<std::string> ports;
        for (int i = 1; i <= 15; ++i)
            ports.push_back("COM" + std::to_string(i));
        combo_->SetItems(ports);
        combo_->SetText("請選擇通訊埠");
        combo_->OnChange = [this](Object*) {
            std::cout << "Selected " << combo_->ItemIndex() << ' ' << combo_->Text() << std::endl;
        };
        // The selector sits on the bubble, above it in creation order as in the main window.
        go->SetVisible(true);

        square_ = Create<Timer>();
        square_->SetEnabled(false);
        square_->SetInterval(20);
        square_->OnTimer = [this](Object*) { moveSquare(); };

        if (options.closeAfter > 0) {
            auto* closer = Create<Timer>();
            closer->SetInterval(static_cast<unsigned>(options.closeAfter));
            closer->OnTimer = [this](Object*) { Close(); };
        }

        SetBounds(0, 0, paneWidth, paneHeight);
        background_->SetBounds(0, 0, paneWidth, paneHeight);
        pane_->SetBounds(0, 0, paneWidth, paneHeight);
        App().SetPaneSize(paneWidth, paneHeight);
        const Canvas& desktop = App().Desktop();
        // The probe's own words for why the desktop could not be pictured.
        if (const auto& missing = App().MissingDesktop())
            std::cerr << "qt_backend_probe: no picture of the desktop (kind "
                      << static_cast<int>(missing->kind) << ", platform \"" << missing->platform
                      << "\")\n";
        if (!options.dumpDesktop.empty())
            writePpm(desktop, options.dumpDesktop);
        background_->GetCanvas().BlockCopy(0, 0, paneWidth, paneHeight, desktop, 0, 0);
        pane_->GetCanvas().BlockCopy(0, 0, paneWidth, paneHeight, background_->GetCanvas(), 0, 0);
        SetBorderStyle(BorderStyle::bsNone);

        Canvas& canvas = pane_->GetCanvas();
        for (int y = markerArea.top; y < markerArea.bottom; ++y)
            for (int x = markerArea.left; x < markerArea.right; ++x)
                canvas.SetPixel(x, y, markerColor);
        drawBubble(canvas);
        pane_->Repaint();
    }

private:
    static Canvas legendPicture() {
        Canvas legend(252, 92, rgb(200, 200, 200));
        for (int y = 0; y < 92; ++y)
            for (int x = 0; x < 12; ++x)
                legend.SetPixel(x, y, rgb(200, 0, 0));
        return legend;
    }

    // A rounded olive bubble at 355,384, as the port selector's backdrop.
    static void drawBubble(Canvas& canvas) {
        for (int y = 0; y < 54; ++y) {
            for (int x = 0; x < 147; ++x) {
                const int dx = x < 10 ? 10 - x : x > 136 ? x - 136 : 0;
                const int dy = y < 10 ? 10 - y : y > 43 ? y - 43 : 0;
                if (dx * dx + dy * dy <= 100)
                    canvas.SetPixel(355 + x, 384 + y, rgb(170, 190, 90));
            }
        }
    }

    void goClick() {
        std::cout << "Go " << combo_->ItemIndex() << std::endl;
        if (combo_->ItemIndex() < 0) {
            App().ShowMessage("請先選擇通訊埠編號。");
            return;
        }
        combo_->SetVisible(false);
        square_->SetEnabled(true);
    }

    // A frame as the car's drive tick draws one: the whole pane restored from the snapshot,
    // then the moving shape on top, then a repaint of what changed.
    void moveSquare() {
        Canvas& canvas = pane_->GetCanvas();
        canvas.BlockCopy(0, 0, paneWidth, paneHeight, background_->GetCanvas(), 0, 0);
        squareLeft_ = (squareLeft_ + 4) % (paneWidth - squareSize);
        for (int y = squareTop; y < squareTop + squareSize; ++y)
            for (int x = squareLeft_; x < squareLeft_ + squareSize; ++x)
                canvas.SetPixel(x, y, squareColor);
        pane_->Repaint();
    }

    Image* background_ = nullptr;
    Image* pane_ = nullptr;
    ComboBox* combo_ = nullptr;
    Timer* square_ = nullptr;
    int squareLeft_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    qt::QtPlatform platform(argc, argv);
    Application app(platform);
    try {
        const Options options = parse(argc, argv);
        app.CreateForm<ProbeForm>(options);
        app.Run();
    } catch (const std::exception& e) {
        app.ShowException(e);
    }
    return 0;
}
