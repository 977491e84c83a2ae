# Writes OUTPUT, a Qt catalogue (.ts) that gives every source text of SOURCES in Simplified
# Chinese: its Traditional Chinese form, converted by OpenCC with CONFIG. The Traditional form
# is the text's translation in TRADITIONAL where that has one, and the source text itself
# otherwise (a program whose own words are Traditional Chinese translates few of them).
# Run as: cmake -DSOURCES=a.ts -DTRADITIONAL=a_zh_TW.ts -DOPENCC=opencc -DCONFIG=t2s.json
#               -DLANGUAGE=zh_CN -DOUTPUT=a_zh_CN.ts -P simplified_catalogue.cmake
# Texts are carried as the catalogues write them, entities and all: OpenCC changes no ASCII.
cmake_policy(SET CMP0007 NEW)
# A semicolon would split CMake's lists, and OpenCC converts line by line: both are carried
# through as control characters.
string(ASCII 1 semicolon)
string(ASCII 31 newline)

# SOURCES_OUT TRANSLATIONS_OUT FILE: the file's source texts and their translations, in order; a
# text with none is its own.
function(read_messages sources_out translations_out file)
    file(READ "${file}" ts)
    string(REPLACE ";" "${semicolon}" ts "${ts}")
    string(REPLACE "\n" "${newline}" ts "${ts}")
    string(REGEX MATCHALL "<message>.*</message>" all "${ts}")
    string(REPLACE "</message>" "</message>;" messages "${all}")
    set(sources "")
    set(translations "")
    foreach(message IN LISTS messages)
        if(NOT message MATCHES "<source>([^<]*)</source>")
            continue()
        endif()
        set(source "${CMAKE_MATCH_1}")
        list(APPEND sources "${source}")
        if(message MATCHES "<translation>([^<]+)</translation>")
            list(APPEND translations "${CMAKE_MATCH_1}")
        else()
            list(APPEND translations "${source}")
        endif()
    endforeach()
    set(${sources_out} "${sources}" PARENT_SCOPE)
    set(${translations_out} "${translations}" PARENT_SCOPE)
endfunction()

read_messages(sources own_words "${SOURCES}")
if(DEFINED TRADITIONAL)
    read_messages(tw_sources tw_translations "${TRADITIONAL}")
    foreach(source translation IN ZIP_LISTS tw_sources tw_translations)
        string(MD5 key "${source}")
        set("traditional_${key}" "${translation}")
    endforeach()
endif()

set(lines "")
foreach(source IN LISTS sources)
    string(MD5 key "${source}")
    if(DEFINED "traditional_${key}")
        string(APPEND lines "${traditional_${key}}\n")
    else()
        string(APPEND lines "${source}\n")
    endif()
endforeach()
file(WRITE "${OUTPUT}.traditional" "${lines}")
execute_process(
    COMMAND "${OPENCC}" -c "${CONFIG}" -i "${OUTPUT}.traditional" -o "${OUTPUT}.simplified"
    RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "OpenCC (${OPENCC} -c ${CONFIG}) could not convert the texts")
endif()
file(READ "${OUTPUT}.simplified" converted)
string(REGEX REPLACE "\n$" "" converted "${converted}")
string(REPLACE "\n" ";" converted "${converted}")
list(LENGTH sources count)
list(LENGTH converted converted_count)
if(NOT count EQUAL converted_count)
    message(FATAL_ERROR "OpenCC gave ${converted_count} texts for ${count}")
endif()

set(body "")
foreach(source simplified IN ZIP_LISTS sources converted)
    string(APPEND body "    <message>
        <source>${source}</source>
        <translation>${simplified}</translation>
    </message>
")
endforeach()
string(REPLACE "${newline}" "\n" body "${body}")
string(REPLACE "${semicolon}" ";" body "${body}")
file(WRITE "${OUTPUT}.tmp" "<?xml version=\"1.0\" encoding=\"utf-8\"?>
<!DOCTYPE TS>
<!-- Generated from ${SOURCES} by OpenCC's ${CONFIG}; do not edit. -->
<TS version=\"2.1\" language=\"${LANGUAGE}\">
<context>
    <name>${CONTEXT}</name>
${body}</context>
</TS>
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp" "${OUTPUT}.traditional" "${OUTPUT}.simplified")
