#pragma once

#include <memory>

namespace quellix {

class Application;
class AutomaticFreeing;
class CleaningLog;
class CpuLoad;
class FreeRun;
class MemoryFigures;
class Preferences;
class ProcessTable;
class TrayShell;
class UsageGraph;

// The settings, the models and the shell that keeps the window, made together, each given
// the others it works with. The program connects and starts them.
struct ProgramParts {
    explicit ProgramParts(Application &app);
    ~ProgramParts();
    ProgramParts(const ProgramParts &) = delete;
    ProgramParts &operator=(const ProgramParts &) = delete;

    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<CleaningLog> log;
    std::unique_ptr<MemoryFigures> memory;
    std::unique_ptr<CpuLoad> cpu;
    std::unique_ptr<UsageGraph> graph;
    std::unique_ptr<ProcessTable> processes;
    std::unique_ptr<FreeRun> freeRun;
    std::unique_ptr<AutomaticFreeing> automatic;
    // Made before the automatic runs, which show and hide the window through it; gone before
    // them, with the window that shows them.
    std::unique_ptr<TrayShell> shell;
};

} // namespace quellix
