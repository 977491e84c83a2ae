# Writes OUTPUT, a C++ source that holds the bytes of INPUT and returns them from
# assets::embedded::FUNCTION().
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){24})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp" "// Generated from ${INPUT} by embed.cmake.
#include <cstddef>
#include <span>

namespace assets::embedded {

namespace {
const unsigned char bytes[${size}] = {
${bytes}
};
} // namespace

std::span<const unsigned char> ${FUNCTION}() { return {bytes, sizeof bytes}; }

} // namespace assets::embedded
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
