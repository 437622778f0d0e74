/*
 * Builds the program's parts and then the program on the application object, which must already
 * exist, and hands out references into those parts for a caller to drive.
 */
#pragma once

#include "app/MainWindow.h"
#include "app/Program.h"
#include "app/ProgramParts.h"
#include "app/TrayShell.h"
#include "desktop/Application.h"

#include <QString>

// The program as a plain start makes it, with its parts at hand for the benchmarks.
class BenchProgram {
public:
    explicit BenchProgram(const QString &programPath)
        : parts(*quellix::Application::instance())
        , program(*quellix::Application::instance(), parts, programPath)
    {
    }

    void startUp() { program.startUp(); }
    quellix::Preferences &preferences() { return *parts.preferences; }
    quellix::MemoryFigures &memory() { return *parts.memory; }
    quellix::CpuLoad &cpu() { return *parts.cpu; }
    quellix::CleaningLog &cleaningLog() { return *parts.log; }
    quellix::ProcessTable &processes() { return *parts.processes; }
    quellix::FreeRun &freeRun() { return *parts.freeRun; }
    bool hasWindow() const { return parts.shell->windowIfMade() != nullptr; }
    quellix::MainWindow &window() { return parts.shell->window(); }

    // Must stay above program, whose constructor takes it: members are built in declaration order
    // and destroyed in reverse.
    quellix::ProgramParts parts;
    quellix::Program program;
};
