/*
 * Launches other programs from an argument list, either detached or waited for. Both entry points
 * build argv with ArgumentVector and pass on the current environment. StartProgram reports only
 * whether the spawn worked, while RunAndWait blocks until the child ends and turns its wait status
 * into an exit code.
 */
#include "updater/ProcessStart.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "platform/Log.h"

extern char** environ;

namespace {

// The result points into first and args without copying, so both must outlive the spawn call; the
// closing null marks the end of argv.
std::vector<char*> ArgumentVector(const std::string& first, const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(first.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    return argv;
}

}  // namespace

bool StartProgram(const std::filesystem::path& program, const std::vector<std::string>& args)
{
    if (!program.is_absolute()) return false;
    const std::string path = program.string();
    std::vector<char*> argv = ArgumentVector(path, args);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The program outlives Updater and must not share its process group.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, path.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        LogWarning("The program could not be started: " + path);
        return false;
    }
    return true;
}

std::optional<int> RunAndWait(const std::string& file, const std::vector<std::string>& args)
{
    std::vector<char*> argv = ArgumentVector(file, args);
    pid_t pid = 0;
    if (posix_spawnp(&pid, file.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return std::nullopt;
    int status = 0;
    // A signal handler can interrupt the wait, which is then simply repeated; other errors end it
    // without a result.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return std::nullopt;
    }
    // A child killed by a signal has no exit code to return.
    if (!WIFEXITED(status)) return std::nullopt;
    return WEXITSTATUS(status);
}
