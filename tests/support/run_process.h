#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>
#ifdef _WIN32
#include <windows.h>

#include <cstdio>

#include "platform/wide_text.h"
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/child_process.h"
#endif

namespace quendra::testing {

struct ProcessResult {
    int exitCode = -1;  // -1 when the process did not exit normally (or, on Windows, did not start: err tells why)
    int signal = 0;     // the signal that ended it, when one did (POSIX)
    std::string out;
    std::string err;
};

// Environment changes for a child: a value to set, or nothing to unset.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

#ifdef _WIN32

// One argument quoted so that the C runtime's parser gives it back as is.
inline std::wstring quotedArgument(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

// A file that the child writes through an inherited handle and that goes
// away when the last handle closes.
inline HANDLE inheritableTemporaryFile() {
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, folder);
    GetTempFileNameW(folder, L"qto", 0, name);
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

// The child's text output, its CR LF line ends (the C runtime's text mode)
// read as LF, as on POSIX.
inline std::string readTextFromStart(HANDLE file) {
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
    return text;
}

// Sets the changes in this process for as long as the object lives, so that
// a child started meanwhile inherits them.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const EnvironmentChanges& changes) {
        for (const auto& [name, value] : changes) {
            const std::wstring wideName = platform::widen(name);
            wchar_t old[32768];
            const DWORD length = GetEnvironmentVariableW(wideName.c_str(), old, 32768);
            saved_.emplace_back(wideName, length > 0 ? std::optional<std::wstring>(old) : std::nullopt);
            SetEnvironmentVariableW(wideName.c_str(), value ? platform::widen(*value).c_str() : nullptr);
        }
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) {
            SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::vector<std::pair<std::wstring, std::optional<std::wstring>>> saved_;
};

// The system's words for a Windows error, and its number.
inline std::string windowsErrorText(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string words = length > 0 ? platform::narrow(std::wstring_view(text, length)) : "unknown error";
    LocalFree(text);
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ')) words.pop_back();
    return words + " (error " + std::to_string(error) + ")";
}

// A child started with args (UTF-8), stdin from NUL, stdout and stderr
// captured through files, until wait() collects it. A start that fails is
// tried twice more, half a second apart: under Wine a loaded machine can
// make one fail (the new process ends before its first thread runs, or the
// program file is still held by another process), and what a test checks
// is the program, not its start. When no try starts it, wait() gives exit
// code -1 and each try's reason in err.
class StartedProcess {
public:
    StartedProcess(const std::string& program, const std::vector<std::string>& args, DWORD creationFlags = 0,
                   const EnvironmentChanges& environment = {}) {
        const ScopedEnvironment changed(environment);
        std::wstring commandLine = quotedArgument(platform::widen(program));
        for (const auto& arg : args) commandLine += L" " + quotedArgument(platform::widen(arg));
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        null_ = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                            nullptr);
        out_ = inheritableTemporaryFile();
        err_ = inheritableTemporaryFile();
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = null_;
        startup.hStdOutput = out_;
        startup.hStdError = err_;
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (attempt > 0) Sleep(500);
            if (CreateProcessW(platform::widen(program).c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                               creationFlags, nullptr, nullptr, &startup, &process_)) {
                if (attempt > 0) std::fprintf(stderr, "%s; started at try %d\n", startFailure_.c_str(), attempt + 1);
                return;
            }
            startFailure_ += (attempt == 0 ? "cannot start " + program + ": " : "; again: ") +
                             windowsErrorText(GetLastError());
            process_ = {};
        }
    }
    ~StartedProcess() {
        if (process_.hProcess != nullptr) wait();
        for (const HANDLE handle : {null_, out_, err_}) CloseHandle(handle);
    }
    StartedProcess(const StartedProcess&) = delete;
    StartedProcess& operator=(const StartedProcess&) = delete;

    bool started() const { return process_.hProcess != nullptr; }
    DWORD id() const { return process_.dwProcessId; }
    HANDLE handle() const { return process_.hProcess; }
    // Lets a child started with CREATE_SUSPENDED run.
    void resume() const {
        if (process_.hThread != nullptr) ResumeThread(process_.hThread);
    }

    // Waits for the child to end and collects what it wrote.
    ProcessResult wait() {
        ProcessResult result;
        if (process_.hProcess == nullptr) {
            result.err = startFailure_;
            return result;
        }
        WaitForSingleObject(process_.hProcess, INFINITE);
        DWORD code = 0;
        if (GetExitCodeProcess(process_.hProcess, &code)) result.exitCode = static_cast<int>(code);
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
        process_ = {};
        result.out = readTextFromStart(out_);
        result.err = readTextFromStart(err_);
        return result;
    }

private:
    HANDLE null_ = INVALID_HANDLE_VALUE;
    HANDLE out_ = INVALID_HANDLE_VALUE;
    HANDLE err_ = INVALID_HANDLE_VALUE;
    PROCESS_INFORMATION process_{};
    std::string startFailure_;
};

// Runs program with args (UTF-8) and waits for it; see StartedProcess.
// asUser has no meaning on Windows.
inline ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args, int = -1,
                                const EnvironmentChanges& environment = {}) {
    return StartedProcess(program, args, 0, environment).wait();
}

#else

inline std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

// A child that startProcess started, with the files its output goes to.
struct StartedProcess {
    pid_t pid = -1;
    FILE* out = nullptr;
    FILE* err = nullptr;
};

// Starts program with args, stdin from /dev/null, stdout and stderr going
// to files so that neither pipe can fill up. With asUser >= 0 the child
// takes that uid and gid, and no other group, first (when it runs as root).
inline StartedProcess startProcess(const std::string& program, const std::vector<std::string>& args, int asUser = -1,
                                   const EnvironmentChanges& environment = {}) {
    StartedProcess started{-1, ::tmpfile(), ::tmpfile()};
    started.pid = ::fork();
    if (started.pid == 0) {
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        ::dup2(::fileno(started.out), 1);
        ::dup2(::fileno(started.err), 2);
        for (const auto& [name, value] : environment) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
        if (asUser >= 0 && ::geteuid() == 0 && !becomeUser(static_cast<uid_t>(asUser))) ::_exit(126);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return started;
}

// Waits for the child to end and gives what it printed and how it ended.
inline ProcessResult waitForProcess(const StartedProcess& started) {
    ProcessResult result;
    int status = 0;
    ::waitpid(started.pid, &status, 0);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    ::lseek(::fileno(started.out), 0, SEEK_SET);
    ::lseek(::fileno(started.err), 0, SEEK_SET);
    result.out = readAll(::fileno(started.out));
    result.err = readAll(::fileno(started.err));
    ::fclose(started.out);
    ::fclose(started.err);
    return result;
}

// Runs program with args to its end, as startProcess starts it.
inline ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args, int asUser = -1,
                                const EnvironmentChanges& environment = {}) {
    return waitForProcess(startProcess(program, args, asUser, environment));
}

#endif  // _WIN32

}  // namespace quendra::testing
