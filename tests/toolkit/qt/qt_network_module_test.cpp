// The Qt backend without its network module beside the program: nothing it links brings Qt
// Network in, and listening fails with a reason instead of a server.

#include <toolkit/qt/qt_platform.h>
#include <toolkit/tcp_server.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

using namespace toolkit;

namespace {

qt::QtPlatform* thePlatform = nullptr;

bool qtNetworkMapped() {
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find("libQt6Network") != std::string::npos;
}

TEST(QtNetworkModule, AbsentItLeavesQtNetworkUnloadedAndEveryListenFailsWithAReason) {
    EXPECT_FALSE(qtNetworkMapped());
    for (int attempt = 0; attempt < 2; ++attempt) {
        const ListenResult result = thePlatform->listenTcp({"127.0.0.1", 0}, {});
        EXPECT_FALSE(result.server);
        EXPECT_NE(result.failure.find("deskcar-network"), std::string::npos) << result.failure;
    }
    EXPECT_FALSE(qtNetworkMapped());
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qt::QtPlatform platform(argc, argv);
    thePlatform = &platform;
    return RUN_ALL_TESTS();
}
