// deskcar's launcher: starts the program with glibc keeping large blocks out of its heap.
//
// glibc serves a block from the heap once it is smaller than the largest block freed so far,
// and the heap gives back little of what is freed. Start-up frees the X server's 5 MB reply to
// the grab of the desktop, and the pictures and buffers allocated after it then stayed in the
// heap for good: about a megabyte of the program's peak memory. A fixed threshold keeps every
// block over 128 KiB in memory of its own, returned when freed. glibc reads its tunables only
// when a process starts, and the program itself loads Qt before its first line runs, so this
// small launcher, which loads nothing, sets the tunable and becomes the program.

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
    constexpr const char* tunable = "glibc.malloc.mmap_threshold=131072";
    const char* current = std::getenv("GLIBC_TUNABLES");
    if (current == nullptr || std::strstr(current, "glibc.malloc.mmap_threshold") == nullptr) {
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
