# The engines know only what they are told: the port's engine includes nothing but serial/ and
# the standard library (no toolkit, so no clock, timer or loop), the phone's session nothing
# but the standard library.
# Run as: cmake -DROOT=<source dir> -P engine_isolation.cmake
set(engines
    "comm/include/comm/port_engine.h|<serial/|<comm/port_engine\\.h>"
    "comm/src/port_engine.cpp|<serial/|<comm/port_engine\\.h>"
    "phone/include/phone/session.h|<phone/session\\.h>"
    "phone/src/session.cpp|<phone/session\\.h>")
set(failures "")
foreach(entry IN LISTS engines)
    string(REPLACE "|" ";" parts "${entry}")
    list(POP_FRONT parts file)
    file(STRINGS "${ROOT}/${file}" includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS includes)
        # The standard library's headers: a bare name in angle brackets.
        set(allowed FALSE)
        if(line MATCHES "<[a-z_]+>")
            set(allowed TRUE)
        endif()
        foreach(pattern IN LISTS parts)
            if(line MATCHES "${pattern}")
                set(allowed TRUE)
            endif()
        endforeach()
        if(NOT allowed)
            string(APPEND failures "\n  ${file}: ${line}")
        endif()
    endforeach()
endforeach()
if(failures)
    message(FATAL_ERROR "an engine includes more than it may:${failures}")
endif()
message(STATUS "the engines include only what they may")
