// Stands in for Windows' netsh.exe in the installer's test (Wine's own does not keep firewall
// rules): it writes the arguments it was run with, one run a line, to C:\netsh-calls.txt.
#include <windows.h>

#include <cstdio>

int main() {
    const wchar_t* line = GetCommandLineW();
    // The program's own name first, quoted or not, then the arguments.
    bool quoted = *line == L'"';
    const wchar_t* arguments = line + (quoted ? 1 : 0);
    while (*arguments != L'\0' && (quoted ? *arguments != L'"' : *arguments != L' '))
        ++arguments;
    if (*arguments == L'"')
        ++arguments;
    while (*arguments == L' ')
        ++arguments;
    FILE* log = _wfopen(L"C:\\netsh-calls.txt", L"ab");
    if (log == nullptr)
        return 1;
    char utf8[4096];
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, arguments, -1, utf8, sizeof utf8, nullptr, nullptr);
    if (size > 0)
        std::fprintf(log, "%s\n", utf8);
    std::fclose(log);
    return 0;
}
