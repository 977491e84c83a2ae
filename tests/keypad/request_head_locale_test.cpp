// Request heads under a Latin-1 locale, as Qt sets it from the environment on Linux: the C
// library's character classes must not let bytes above ASCII into a token.
#include <gtest/gtest.h>
#include <phone_web/request_head.h>
#include <stdlib.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace phone_web {
namespace {

// LC_CTYPE set to Latin-1 for one test, and put back after it. The locale is made in a
// folder of its own when the system has none installed; active() is false where neither works.
class Latin1Ctype {
public:
    Latin1Ctype() : before_(std::setlocale(LC_CTYPE, nullptr)) {
        if (const char* path = std::getenv("LOCPATH")) {
            locpathBefore_ = path;
        }
        if (std::setlocale(LC_CTYPE, name) != nullptr) {
            return;
        }
        std::string folder = std::filesystem::temp_directory_path() / "latin1-XXXXXX";
        if (mkdtemp(folder.data()) == nullptr) {
            return;
        }
        folder_ = folder;
        std::string make =
            "localedef -i en_US -f ISO-8859-1 " + folder_ + "/" + name + " >/dev/null 2>&1";
        if (std::system(make.c_str()) == 0) {
            setenv("LOCPATH", folder_.c_str(), 1);
            std::setlocale(LC_CTYPE, name);
        }
    }
    ~Latin1Ctype() {
        std::setlocale(LC_CTYPE, before_.c_str());
        if (locpathBefore_) {
            setenv("LOCPATH", locpathBefore_->c_str(), 1);
        } else {
            unsetenv("LOCPATH");
        }
        if (!folder_.empty()) {
            std::filesystem::remove_all(folder_);
        }
    }
    Latin1Ctype(const Latin1Ctype&) = delete;
    Latin1Ctype& operator=(const Latin1Ctype&) = delete;

    // Latin-1 is in force when the C library takes 0xE9 for a letter.
    bool active() const { return std::isalpha(0xe9) != 0; }

private:
    static constexpr const char* name = "en_US.ISO-8859-1";
    std::string before_;
    std::optional<std::string> locpathBefore_;
    std::string folder_;
};

// The C library's character classes follow the locale, which Qt takes from the environment at
// start-up: under Latin-1, 0xC9 and 0xE9 are letters. Method and field names are tokens of
// ASCII bytes whatever the locale.
TEST(RequestHead, RefusesBytesAboveAsciiInNamesUnderALatin1Locale) {
    const char* heads[] = {
        "GET / HTTP/1.1\r\nHost\xe9: a\r\n\r\n",
        "G\xc9T / HTTP/1.1\r\n\r\n",
    };
    for (const char* head : heads) {
        EXPECT_EQ(RequestHead::parse(head).status, RequestHead::Status::Malformed) << head;
    }
    Latin1Ctype latin1;
    if (!latin1.active()) {
        GTEST_SKIP() << "no Latin-1 locale here, and localedef (Debian's locales) cannot make one";
    }
    for (const char* head : heads) {
        EXPECT_EQ(RequestHead::parse(head).status, RequestHead::Status::Malformed)
            << head << " under Latin-1";
    }
}

} // namespace
} // namespace phone_web
