// deskcar's launcher: starts the program with glibc backing its allocations with 2 MiB pages.
//
// Start-up fills half a dozen full-screen pictures one after another (the X server's reply to
// the grab, its image, the snapshot, the two panes, the window's copy), and the first touch of
// every fresh 4 KiB page faults: on a virtual machine that alone costs 12-15 ms a picture, most
// of the time to the first frame. glibc reads its tunables only when a process starts, and the
// program itself loads Qt before its first line runs, so this small launcher, which loads
// nothing, sets the tunable and becomes the program.

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string directoryOfSelf() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    path[length] = '\0';
    std::string self(path);
    return self.substr(0, self.rfind('/'));
}

} // namespace

int main(int, char** argv) {
    constexpr const char* tunable = "glibc.malloc.hugetlb=1";
    const char* current = std::getenv("GLIBC_TUNABLES");
    if (current == nullptr || std::strstr(current, "glibc.malloc.hugetlb") == nullptr) {
        const std::string value =
            current == nullptr || *current == '\0' ? tunable : std::string(current) + ":" + tunable;
        setenv("GLIBC_TUNABLES", value.c_str(), 1);
    }

    // Beside the launcher in a build tree; in libexec once installed.
    const std::string here = directoryOfSelf();
    for (const std::string& program :
         {here + "/" DESKCAR_PROGRAM_NAME, here + "/" DESKCAR_INSTALLED_PROGRAM}) {
        execv(program.c_str(), argv);
    }
    std::fprintf(stderr, "deskcar: cannot start %s: %s\n", DESKCAR_PROGRAM_NAME,
                 std::strerror(errno));
    return 127;
}
