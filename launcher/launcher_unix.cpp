// deskcar's launcher: starts the program with glibc keeping large blocks out of its heap.
//
// glibc serves a block from the heap once it is smaller than the largest block freed so far,
// and the heap gives back little of what is freed. Start-up frees the X server's 5 MB reply to
// the grab of the desktop, and the pictures and buffers allocated after it then stayed in the
// heap for good: about a megabyte of the program's peak memory. A fixed threshold keeps every
// block over 128 KiB in memory of its own, returned when freed. glibc reads its tunables only
// when a process starts, and the program itself loads Qt before its first line runs, so this
// small launcher, which loads nothing, sets the tunable and becomes the program.
//
// It uses the C library alone: the C++ library and the two it needs would cost every start
// about half a millisecond more to load, for a few strings.

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char tunable[] = "glibc.malloc.mmap_threshold=131072";

// The launcher's own directory into `path`; empty when it cannot be read.
void directoryOfSelf(char (&path)[PATH_MAX]) {
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    path[length > 0 ? length : 0] = '\0';
    if (char* slash = std::strrchr(path, '/'))
        *slash = '\0';
    else
        path[0] = '\0';
}

} // namespace

int main(int, char** argv) {
    const char* current = std::getenv("GLIBC_TUNABLES");
    if (current == nullptr || std::strstr(current, "glibc.malloc.mmap_threshold") == nullptr) {
        if (current == nullptr || *current == '\0') {
            setenv("GLIBC_TUNABLES", tunable, 1);
        } else {
            const std::size_t size = std::strlen(current) + 1 + sizeof tunable;
            if (char* value = static_cast<char*>(std::malloc(size))) {
                std::snprintf(value, size, "%s:%s", current, tunable);
                setenv("GLIBC_TUNABLES", value, 1);
                std::free(value);
            }
        }
    }

    // Beside the launcher in a build tree; in libexec once installed.
    char here[PATH_MAX];
    directoryOfSelf(here);
    const char* const names[] = {DESKCAR_PROGRAM_NAME, DESKCAR_INSTALLED_PROGRAM};
    for (const char* name : names) {
        char program[PATH_MAX];
        const int length = std::snprintf(program, sizeof program, "%s/%s", here, name);
        if (length > 0 && static_cast<std::size_t>(length) < sizeof program)
            execv(program, argv);
    }
    std::fprintf(stderr, "deskcar: cannot start %s: %s\n", DESKCAR_PROGRAM_NAME,
                 std::strerror(errno));
    return 127;
}
