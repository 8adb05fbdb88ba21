#include "NavigationProcess.h"

#include "Options.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace dvddec {

namespace {

using TClock = std::chrono::steady_clock;

// An answer larger than this is no answer of a real disc.
constexpr size_t kMaxAnswer = 16 * 1024 * 1024;

class TFd {
public:
    explicit TFd(int fd = -1) : fd_(fd) {}
    ~TFd() { Close(); }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return fd_; }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// The folder of the shared object that holds this code ("" when unknown), ending in "/", resolved
// with links followed when the library is loaded: the path it was loaded by may name a link to the
// application folder that goes away while the library stays loaded (a later load through another
// path gives this same library again).
std::string ResolveOwnFolder() {
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void*>(&ResolveOwnFolder), &info) || !info.dli_fname) return "";
    std::error_code error;
    std::string file = std::filesystem::canonical(info.dli_fname, error).string();
    if (error) file = info.dli_fname;
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string("./") : file.substr(0, slash + 1);
}
const std::string kOwnFolder = ResolveOwnFolder();

std::string DamagedText(const std::string& path, const std::string& reason) {
    return "The disc's navigation data is damaged and cannot be read (reading \"" + path + "\" " + reason +
           ").";
}

std::string ExitReason(int status) {
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        const char* name = ::sigabbrev_np(signal);
        return "ended with signal " + std::string(name ? "SIG" + std::string(name) : std::to_string(signal));
    }
    return "ended with exit status " + std::to_string(WEXITSTATUS(status));
}

// Waits for the helper until the deadline; kills it when it is still running then. true when it
// ended by itself.
bool WaitFor(pid_t pid, TClock::time_point deadline, int& status) {
    while (true) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return true;
        if (done < 0 && errno != EINTR) return true; // already collected: nothing left to wait for
        if (TClock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return false;
}

} // namespace

bool ReadNavigationInHelper(const std::string& path, int onlyTitle, TDiscNavigation& navigation,
                            std::string& error) {
    const std::string helper = kOwnFolder + kNavigationHelperName;
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        error = "Cannot start the DVD plug-in's helper \"" + helper + "\": " + std::strerror(errno) + ".";
        return false;
    }
    TFd readEnd(pipeEnds[0]), writeEnd(pipeEnds[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), STDOUT_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> arguments{helper};
    if (Options().Verbose) arguments.push_back("--verbose");
    // The way to the title the disc starts is looked for with every title, within a part of the
    // time the whole answer may take.
    const int startSeconds = std::min(Options().StartSearchTime.load(), Options().NavigationTimeout / 2);
    if (onlyTitle < 0 && startSeconds > 0) {
        arguments.push_back("--start-time");
        arguments.push_back(std::to_string(startSeconds));
    }
    arguments.push_back(path);
    if (onlyTitle >= 0) arguments.push_back(std::to_string(onlyTitle + 1));
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, helper.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        error = "Cannot start the DVD plug-in's helper \"" + helper + "\": " + std::strerror(spawned) + ".";
        return false;
    }
    writeEnd.Close();

    const int timeout = Options().NavigationTimeout;
    const TClock::time_point deadline = TClock::now() + std::chrono::seconds(timeout);
    std::string answer;
    bool timedOut = false, tooLarge = false;
    char buffer[65536];
    while (true) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - TClock::now()).count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd wait{readEnd.Get(), POLLIN, 0};
        const int ready = ::poll(&wait, 1, int(std::min<long long>(left, 60000)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) continue;
        const ssize_t n = ready > 0 ? ::read(readEnd.Get(), buffer, sizeof buffer) : -1;
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break; // the end of the answer, or a pipe that failed
        answer.append(buffer, size_t(n));
        if (answer.size() > kMaxAnswer) {
            tooLarge = true;
            break;
        }
    }
    readEnd.Close();
    int status = 0;
    const bool ended = WaitFor(pid, timedOut || tooLarge ? TClock::now() : deadline, status);

    if (timedOut || !ended) {
        error = DamagedText(path, "gave no answer within " + std::to_string(timeout) + " s");
        return false;
    }
    if (tooLarge) {
        error = DamagedText(path, "gave an answer of more than " + std::to_string(kMaxAnswer) + " bytes");
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (WIFEXITED(status) && WEXITSTATUS(status) == 127 && answer.empty())
            error = "Cannot start the DVD plug-in's helper \"" + helper + "\".";
        else
            error = DamagedText(path, ExitReason(status));
        return false;
    }
    std::string malformed;
    if (!ParseNavigation(answer, onlyTitle, navigation, malformed)) {
        error = DamagedText(path, "gave a malformed answer: " + malformed);
        return false;
    }
    return true;
}

} // namespace dvddec
