/*
 * Spawns a child with the given arguments and environment, waits for it, and returns the wall time
 * of both steps together.
 */
#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <vector>

// Seconds from starting `program` to its end; negative when it could not start or failed.
inline double timeProcess(
    const std::string &program, const std::vector<std::string> &arguments, std::vector<std::string> &childEnvironment)
{
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (std::string &entry : childEnvironment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    // Taken after the arrays are built, so their cost stays out of the figure.
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return -1;
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    // Death by a signal or an exit code such as 1 gives -1, so a crash cannot pass as a fast run.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? elapsed.count() : -1;
}
