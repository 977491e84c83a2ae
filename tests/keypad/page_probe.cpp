// The keypad page as the programs serve it, for the page's browser test:
//   page_probe html             the page
//   page_probe policy AUTHORITY its Content-Security-Policy on that authority
#include <phone_web/keypad_page.h>

#include <cstdio>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    const std::string_view what = argc > 1 ? argv[1] : "";
    if (what == "html" && argc == 2) {
        const std::string_view html = phone_web::keypadPage().html;
        std::fwrite(html.data(), 1, html.size(), stdout);
        return 0;
    }
    if (what == "policy" && argc == 3) {
        std::puts(phone_web::keypadPagePolicy(argv[2]).c_str());
        return 0;
    }
    std::fputs("usage: page_probe html | page_probe policy AUTHORITY\n", stderr);
    return 2;
}
