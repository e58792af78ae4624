// stop-program.exe PATH...
//
// Run by the installer and the uninstaller before they replace or remove files: stops every
// process whose program is one of the given files, and no other, even one of the same name that
// runs from another folder. A program with a window is asked to close first, as the user would;
// what is still running after a few seconds, and a program without a window (the backend), is
// ended. Exits 0 once none of them runs, 1 when one could not be stopped, 2 on bad use.
#include <windows.h>

#include <tlhelp32.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr DWORD kCloseWait = 5000;
constexpr DWORD kEndWait = 5000;

// A path as the file system names it: full, long, in one letter case, so that two spellings of
// the same file compare equal.
std::wstring canonical(const std::wstring& path) {
    std::wstring full(MAX_PATH, L'\0');
    DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length >= full.size()) {
        full.resize(length);
        length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    full.resize(length);
    std::wstring longPath(32768, L'\0');
    const DWORD longLength = GetLongPathNameW(full.c_str(), longPath.data(), static_cast<DWORD>(longPath.size()));
    if (longLength > 0 && longLength < longPath.size()) {
        longPath.resize(longLength);
        full = longPath;
    }
    CharUpperBuffW(full.data(), static_cast<DWORD>(full.size()));
    return full;
}

std::wstring programOf(HANDLE process) {
    std::wstring path(32768, L'\0');
    DWORD size = static_cast<DWORD>(path.size());
    if (!QueryFullProcessImageNameW(process, 0, path.data(), &size)) {
        return {};
    }
    path.resize(size);
    return canonical(path);
}

struct Running {
    DWORD pid;
    std::wstring program;
};

std::vector<Running> runningOf(const std::vector<std::wstring>& programs) {
    std::vector<Running> found;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return found;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == GetCurrentProcessId()) {
            continue;
        }
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (!process) {
            continue;
        }
        const std::wstring program = programOf(process);
        CloseHandle(process);
        for (const std::wstring& wanted : programs) {
            if (!program.empty() && program == wanted) {
                found.push_back({entry.th32ProcessID, program});
            }
        }
    }
    CloseHandle(snapshot);
    return found;
}

struct CloseRequest {
    DWORD pid;
    bool asked;
};

BOOL CALLBACK askToClose(HWND window, LPARAM parameter) {
    auto* request = reinterpret_cast<CloseRequest*>(parameter);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == request->pid && IsWindowVisible(window) && !GetWindow(window, GW_OWNER)) {
        PostMessageW(window, WM_CLOSE, 0, 0);
        request->asked = true;
    }
    return TRUE;
}

bool stop(const Running& running) {
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, running.pid);
    if (!process) {
        // Gone already, or not ours to stop.
        return GetLastError() == ERROR_INVALID_PARAMETER;
    }
    CloseRequest request{running.pid, false};
    EnumWindows(askToClose, reinterpret_cast<LPARAM>(&request));
    bool stopped = request.asked && WaitForSingleObject(process, kCloseWait) == WAIT_OBJECT_0;
    if (!stopped) {
        TerminateProcess(process, 1);
        stopped = WaitForSingleObject(process, kEndWait) == WAIT_OBJECT_0;
    }
    CloseHandle(process);
    return stopped;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fwprintf(stderr, L"usage: stop-program.exe PATH...\n");
        return 2;
    }
    std::vector<std::wstring> programs;
    for (int i = 1; i < argc; ++i) {
        programs.push_back(canonical(argv[i]));
    }
    int status = 0;
    for (const Running& running : runningOf(programs)) {
        if (stop(running)) {
            std::fwprintf(stdout, L"stopped %lu %ls\n", running.pid, running.program.c_str());
        } else {
            std::fwprintf(stderr, L"could not stop %lu %ls\n", running.pid, running.program.c_str());
            status = 1;
        }
    }
    return status;
}
