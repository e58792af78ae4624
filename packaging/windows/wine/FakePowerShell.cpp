// A stand-in for powershell.exe in the wine checks, which have no PowerShell: it records the
// command line that it was started with, whole and as CommandLineToArgvW splits it, to the file
// named by TARVIK_POWERSHELL_LOG (UTF-8, one record per start: the raw line, then each argument,
// each on a line of its own with line breaks written as \n and backslashes as \\, then a line "--").
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <string>

namespace {

std::string utf8(const std::wstring& text) {
    if (text.empty()) {
        return {};
    }
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

int wmain() {
    wchar_t logName[32768];
    const DWORD length = GetEnvironmentVariableW(L"TARVIK_POWERSHELL_LOG", logName, 32768);
    if (length == 0 || length >= 32768) {
        return 2;
    }
    const std::wstring line = GetCommandLineW();
    std::string record = "raw " + escaped(utf8(line)) + "\n";
    int count = 0;
    if (LPWSTR* argv = CommandLineToArgvW(line.c_str(), &count)) {
        for (int i = 0; i < count; ++i) {
            record += "arg " + escaped(utf8(argv[i])) + "\n";
        }
        LocalFree(argv);
    }
    record += "--\n";
    const HANDLE file = CreateFileW(logName, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 3;
    }
    DWORD written = 0;
    WriteFile(file, record.data(), DWORD(record.size()), &written, nullptr);
    CloseHandle(file);
    return 0;
}
