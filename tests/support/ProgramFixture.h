#pragma once

#include "app/MainWindow.h"
#include "app/Program.h"
#include "app/ProgramParts.h"
#include "app/TrayShell.h"
#include "freeing/AutomaticFreeing.h"
#include "freeing/FreeRun.h"
#include "storage/Registry.h"

#include <QStringList>

#include <memory>
#include <stdexcept>

// A program over the test's temporary program folder, its parts made and the program
// created and started as the program entry does; the tests reach the parts here.
class ProgramFixture {
public:
    explicit ProgramFixture(const QStringList &parameters = {});

    quellix::Preferences &preferences() { return *parts.preferences; }
    quellix::CleaningLog &cleaningLog() { return *parts.log; }
    quellix::MemoryFigures &memory() { return *parts.memory; }
    quellix::CpuLoad &cpu() { return *parts.cpu; }
    quellix::UsageGraph &graph() { return *parts.graph; }
    quellix::ProcessTable &processes() { return *parts.processes; }
    quellix::FreeRun &freeRun() { return *parts.freeRun; }
    quellix::AutomaticFreeing &automatic() { return *parts.automatic; }
    quellix::TrayShell &tray() { return *parts.shell; }
    // The window, made now if it was not yet.
    quellix::MainWindow &window() { return parts.shell->window(); }
    bool hasWindow() const { return parts.shell->windowIfMade() != nullptr; }
    // The models, where their timers live.
    QList<QObject *> models();

    quellix::ProgramParts parts;
    quellix::Program program;
};

std::unique_ptr<ProgramFixture> createProgram(const QStringList &parameters = {});

// A timer of the models or a control of the window by its design name (the window is made if
// it was not yet); throws (failing the test) if none.
template<typename T>
T *ctl(ProgramFixture &fixture, const char *name)
{
    for (QObject *model : fixture.models())
        if (auto *found = model->findChild<T *>(QLatin1String(name)))
            return found;
    if (auto *found = fixture.window().findChild<T *>(QLatin1String(name)))
        return found;
    throw std::runtime_error(std::string("no control named ") + name);
}

// The user's settings key; the test fails if it is missing.
quellix::RegistryKey settingsKey();
// A stored settings number.
quint32 storedSetting(const char *name);

// A run as the "Free RAM" button starts it, of `percentage` with the stored pass count, waited for.
quellix::RunSummary windowRun(ProgramFixture &fixture, int percentage);
