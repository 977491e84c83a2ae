# Writes OUTPUT, the page INPUT with a block of texts for readers of Simplified Chinese after
# its block for readers of Traditional Chinese: the same texts, converted by OpenCC with CONFIG.
# Run as: cmake -DINPUT=keypad.html -DOUTPUT=keypad.html -DOPENCC=opencc -DCONFIG=t2s.json
#               -P simplified_page.cmake
file(READ "${INPUT}" page)
set(opening "<script id=\"texts-zh-Hant\" type=\"application/json\">")
string(FIND "${page}" "${opening}" start)
if(start LESS 0)
    message(FATAL_ERROR "${INPUT} has no block of Traditional Chinese texts")
endif()
string(LENGTH "${opening}" length)
math(EXPR body_start "${start} + ${length}")
string(SUBSTRING "${page}" ${body_start} -1 rest)
string(FIND "${rest}" "</script>" body_length)
string(SUBSTRING "${rest}" 0 ${body_length} traditional)
file(WRITE "${OUTPUT}.traditional" "${traditional}")
execute_process(
    COMMAND "${OPENCC}" -c "${CONFIG}" -i "${OUTPUT}.traditional" -o "${OUTPUT}.simplified"
    RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "OpenCC (${OPENCC} -c ${CONFIG}) could not convert the page's texts")
endif()
file(READ "${OUTPUT}.simplified" simplified)
math(EXPR block_end "${body_start} + ${body_length} + 9")
string(SUBSTRING "${page}" 0 ${block_end} before)
string(SUBSTRING "${page}" ${block_end} -1 after)
file(WRITE "${OUTPUT}.tmp" "${before}
<script id=\"texts-zh-Hans\" type=\"application/json\">${simplified}</script>${after}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp" "${OUTPUT}.traditional" "${OUTPUT}.simplified")
