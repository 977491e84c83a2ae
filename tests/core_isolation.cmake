# The core and the toolkit interface are portable C++: no window system's and no operating
# system's header may appear in them, so that another backend can sit beneath them unchanged.
# Run as: cmake -DROOT=<source dir> -P core_isolation.cmake
set(core_dirs app assets comm phone smartphone toolkit/include toolkit/src toolkit/headless)
set(forbidden
    "<Q[A-Za-z]*>" "<Qt[A-Za-z]*/" "<unistd\\.h>" "<fcntl\\.h>" "<termios\\.h>" "<poll\\.h>"
    "<pthread\\.h>" "<windows\\.h>" "<sys/" "<linux/" "<X11/" "<xcb/" "<dlfcn\\.h>" "<signal\\.h>")
set(failures "")
foreach(dir IN LISTS core_dirs)
    file(GLOB_RECURSE sources "${ROOT}/${dir}/*.h" "${ROOT}/${dir}/*.cpp")
    foreach(source IN LISTS sources)
        file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include")
        foreach(line IN LISTS includes)
            foreach(pattern IN LISTS forbidden)
                if(line MATCHES "${pattern}")
                    string(APPEND failures "\n  ${source}: ${line}")
                endif()
            endforeach()
        endforeach()
    endforeach()
endforeach()
if(failures)
    message(FATAL_ERROR "platform headers in the core:${failures}")
endif()
message(STATUS "the core includes no platform header")
