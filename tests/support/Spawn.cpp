/*
 * Runs a child with posix_spawnp, its stdin on /dev/null and its stdout and stderr on two pipes
 * that the parent drains with poll until both reach end of file or a deadline passes. It then
 * reaps the child with waitpid and fills a TToolRun with the captured text and either the exit
 * status or the terminating signal.
 */
#include "Spawn.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

TToolRun SpawnTool(const std::string& program, const std::vector<std::string>& arguments,
                   int timeoutSeconds) {
    TToolRun run;
    int out[2], err[2];
    // O_CLOEXEC keeps the pipe ends out of the child except where dup2 copies them to 1 and 2, so
    // the child never holds a read end open.
    if (::pipe2(out, O_CLOEXEC) != 0) return run;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // The child starts with no blocked signals and these five at their default actions, whatever
    // the test process has masked or ignored.
    for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(out[1]);
    ::close(err[1]);
    // The parent's write ends are closed just above, so each read returns 0 once the child has
    // closed its copies; on failure posix_spawnp returns the error number itself.
    if (spawned != 0) {
        ::close(out[0]);
        ::close(err[0]);
        run.Errors = "cannot start " + program + ": " + std::strerror(spawned);
        return run;
    }
    run.Started = true;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.Output, &run.Errors};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        // Rounding up keeps 0.4 ms left from becoming 0 and counting as a time-out; poll waits at
        // most 1000 ms per pass.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            run.TimedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        const int ready = ::poll(fds, 2, int(std::min<long long>(left, 1000)));
        if (ready <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            // An interrupted read leaves the stream open for the next poll; any other error, or 0,
            // closes it.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                sinks[i]->append(buffer, size_t(n));
            }
        }
    }
    for (pollfd& fd : fds)
        if (fd.fd >= 0) ::close(fd.fd);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // After the SIGKILL of a time-out, ExitCode stays -1 and Signal holds SIGKILL.
    if (WIFEXITED(status) && !run.TimedOut) run.ExitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.Signal = WTERMSIG(status);
    return run;
}

} // namespace testsupport
