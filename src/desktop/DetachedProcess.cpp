#include "desktop/DetachedProcess.h"

#include "api/Failure.h"

#ifdef Q_OS_WIN
#include <windows.h>

#include <algorithm>
#include <vector>
#else
#include <QProcess>
#endif

#ifdef Q_OS_WIN

namespace {

// The system's text for an error, with the program in place of its "%1". Inserts are replaced
// here, not by the system: a message with more inserts than we have would read past them.
QString systemMessage(DWORD code, const QString& program) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString message = length > 0 ? QString::fromWCharArray(text, static_cast<qsizetype>(length)).trimmed()
                                 : QStringLiteral("Unknown error");
    if (text) {
        LocalFree(text);
    }
    return message.replace(QLatin1String("%1"), program);
}

// The environment block of CreateProcessW: sorted without regard to case, as Windows keeps it.
std::wstring environmentBlock(const QProcessEnvironment& environment) {
    QStringList entries = environment.toStringList();
    std::sort(entries.begin(), entries.end(), [](const QString& a, const QString& b) {
        return a.section(QLatin1Char('='), 0, 0)
                   .compare(b.section(QLatin1Char('='), 0, 0), Qt::CaseInsensitive) < 0;
    });
    std::wstring block;
    for (const QString& entry : entries) {
        block += entry.toStdWString();
        block += L'\0';
    }
    block += L'\0';
    return block;
}

class Handle {
public:
    explicit Handle(HANDLE handle)
        : m_handle(handle) {}
    ~Handle() {
        if (m_handle && m_handle != INVALID_HANDLE_VALUE) {
            CloseHandle(m_handle);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return m_handle; }
    bool valid() const { return m_handle && m_handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_handle;
};

// Starts the program with no window and the null device as its standard streams; environment
// and directory null: ours. Fails with the system's own error.
PROCESS_INFORMATION createProcess(const QString& program, const QString& arguments, std::wstring* environment,
                                  const std::wstring* directory) {
    const auto fail = [&program](DWORD code) {
        return SystemFailure::process(QStringLiteral("Process failed to start"), program,
                                      systemMessage(code, program), static_cast<int>(code));
    };
    // The null device, inherited as the three standard streams and as nothing else.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const Handle null(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inherit, OPEN_EXISTING, 0, nullptr));
    if (!null.valid()) {
        throw fail(GetLastError());
    }
    HANDLE inherited[] = {null.get()};
    SIZE_T attributesSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attributesSize);
    std::vector<char> attributesBuffer(attributesSize);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributesBuffer.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &attributesSize)) {
        throw fail(GetLastError());
    }
    const bool listed = UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                                  sizeof(inherited), nullptr, nullptr);

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = startup.StartupInfo.hStdOutput = startup.StartupInfo.hStdError =
        null.get();
    startup.lpAttributeList = listed ? attributes : nullptr;

    const std::wstring application = program.toStdWString();
    // The program, quoted, as its first argument; no shell reads this line.
    std::wstring commandLine = L"\"" + application + L"\"";
    if (!arguments.isEmpty()) {
        commandLine += L' ' + arguments.toStdWString();
    }
    // No console window: these are console programs that nobody reads.
    const DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP |
                        (listed ? EXTENDED_STARTUPINFO_PRESENT : 0);
    PROCESS_INFORMATION process{};
    const BOOL started =
        CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags,
                       environment ? environment->data() : nullptr, directory ? directory->c_str() : nullptr,
                       reinterpret_cast<STARTUPINFOW*>(&startup), &process);
    const DWORD error = GetLastError();
    DeleteProcThreadAttributeList(attributes);
    if (!started) {
        throw fail(error);
    }
    CloseHandle(process.hThread);
    return process;
}

} // namespace

qint64 DetachedProcess::start(const QString& program, const QProcessEnvironment& environment,
                              const QString& workingDirectory) {
    std::wstring block = environmentBlock(environment);
    const std::wstring directory = workingDirectory.toStdWString();
    const PROCESS_INFORMATION process = createProcess(program, QString(), &block, &directory);
    CloseHandle(process.hProcess);
    return static_cast<qint64>(process.dwProcessId);
}

DetachedProcess::Watched DetachedProcess::startWatched(const QString& program, const QString& arguments) {
    const PROCESS_INFORMATION process = createProcess(program, arguments, nullptr, nullptr);
    return {static_cast<qint64>(process.dwProcessId), reinterpret_cast<qintptr>(process.hProcess)};
}

#else

qint64 DetachedProcess::start(const QString& program, const QProcessEnvironment& environment,
                              const QString& workingDirectory) {
    QProcess process;
    process.setProgram(program);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(workingDirectory);
    // The backend outlives us: a pipe whose reader is gone would stop or kill it.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid)) {
        throw SystemFailure::process(process.errorString(), program);
    }
    return pid;
}

#endif
