# Turns a catalogue (a Qt .ts file) into a C++ table of source texts and their translations,
# returned by FUNCTION() as HEADER declares it, for the Windows program, which has no Qt to read
# the catalogue with, for the command line, read before Qt starts, and for the tests.
# Run as: cmake -DINPUT=deskcar_en.ts -DOUTPUT=english_texts.cpp -DFUNCTION=englishTexts
#               -DHEADER=app/english_texts.h -P texts_table.cmake
cmake_policy(SET CMP0007 NEW)
file(READ "${INPUT}" ts)
# A semicolon would split CMake's lists below: it is carried through as a control character.
string(ASCII 1 semicolon)
string(REPLACE ";" "${semicolon}" ts "${ts}")
string(REGEX MATCHALL "<message>.*</message>" all "${ts}")
string(REPLACE "</message>" "</message>;" ts_messages "${all}")
set(rows "")
foreach(message IN LISTS ts_messages)
    if(NOT message MATCHES "<source>([^<]*)</source>")
        continue()
    endif()
    set(source "${CMAKE_MATCH_1}")
    if(NOT message MATCHES "<translation>([^<]*)</translation>")
        continue()
    endif()
    set(translation "${CMAKE_MATCH_1}")
    foreach(text source translation)
        # Backslashes first, so the quote's own escape is not doubled. Each entity's semicolon
        # is the control character by now, and an entity cannot travel in a list.
        string(REPLACE "\\" "\\\\" ${text} "${${text}}")
        string(REPLACE "&lt${semicolon}" "<" ${text} "${${text}}")
        string(REPLACE "&gt${semicolon}" ">" ${text} "${${text}}")
        string(REPLACE "&quot${semicolon}" "\\\"" ${text} "${${text}}")
        string(REPLACE "&apos${semicolon}" "'" ${text} "${${text}}")
        string(REPLACE "&amp${semicolon}" "&" ${text} "${${text}}")
        string(REPLACE "\n" "\\n" ${text} "${${text}}")
    endforeach()
    string(APPEND rows "        {u8\"${source}\", u8\"${translation}\"},\n")
endforeach()
string(REPLACE "${semicolon}" ";" rows "${rows}")
file(WRITE "${OUTPUT}" "// Generated from ${INPUT}; do not edit.
#include \"${HEADER}\"

std::vector<std::pair<std::string, std::string>> ${FUNCTION}() {
    const auto text = [](const char8_t* s) { return std::string(reinterpret_cast<const char*>(s)); };
    std::vector<std::pair<std::string, std::string>> texts;
    for (const auto& [source, translation] : std::initializer_list<std::pair<const char8_t*, const char8_t*>>{
${rows}    })
        texts.emplace_back(text(source), text(translation));
    return texts;
}
")
