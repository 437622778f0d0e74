#pragma once

#include "desktop/Application.h"
#include "freeing/FreeRun.h"
#include "log/CleaningLog.h"
#include "log/LogTableModel.h"
#include "monitor/CpuLoad.h"
#include "monitor/MemoryFigures.h"
#include "monitor/UsageGraph.h"
#include "settings/Preferences.h"
#include "settings/Settings.h"
#include "storage/ProgramFiles.h"
#include "storage/Registry.h"
#include "support/RunAndWait.h"
#include "support/RunSupplies.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QStringList>
#include <QTimer>

#include <functional>

// The models a test drives without the program or its window, over the test's fixture files:
// the settings from the temporary settings key, the cleaning log in the program folder, the
// memory and processor figures, the usage graph, and the free run over the system's block
// supply as the test environment wraps it. They are started and connected as the program
// starts and connects them; the usage timer rests, so only what the test does takes samples.
struct ModelFixture {
    ModelFixture()
    {
        log.setFilePath(quellix::cleaningLogPath(quellix::programFolderOf(TestEnvironment::instance().programPath())));
        log.loadFile();
        if (!preferences.loadAtStart())
            ADD_FAILURE() << "the settings could not be read";
        memory.findChild<QTimer *>(QStringLiteral("tmrUsage"))->stop();
        memory.followSettings();
        memory.updateTotalCaption();
        run.updateTargetCaption();

        QObject::connect(&memory, &quellix::MemoryFigures::memorySampled, &graph, &quellix::UsageGraph::memorySampled);
        QObject::connect(&cpu, &quellix::CpuLoad::loadShown, &graph, &quellix::UsageGraph::cpuLoadShown);
        QObject::connect(
            &memory, &quellix::MemoryFigures::displayUnitsChanged, &run, [this] { run.updateTargetCaption(); });
        QObject::connect(
            quellix::Application::instance(), &quellix::Application::endSignalled, &run, [this] { run.endRunNow(); });
        QObject::connect(
            &run, &quellix::FreeRun::runStarted, [] { SupplyInStepWithWindow::holdWindowUntilWorkerStarts(); });
        QObject::connect(&run, &quellix::FreeRun::passBegun, &run, [this](qint32 pass, qint32 passes) {
            passesBegun.append(QStringLiteral("%1 of %2").arg(pass).arg(passes));
        });
    }

    // The user's settings key; the test fails if it is missing.
    static quellix::RegistryKey settingsKey()
    {
        return quellix::RegistryKey::open(
            quellix::RootKey::CurrentUser, QString::fromLatin1(quellix::SettingsKeyPath), false)
            .value();
    }
    // A number as the settings key holds it.
    static quint32 storedNumber(const char *name) { return settingsKey().readDword(QString::fromLatin1(name)); }

    // A run as the "Free RAM" button asks for it, of `percentage` with the stored pass count.
    quellix::RunSummary freeRam(int percentage)
    {
        return runAndWait(run, {percentage, preferences.attempts(), quellix::RunRequest::Origin::Window});
    }

    // Row 1 is the newest entry; a row may end before its last empty cells.
    QStringList entry(int row = 1)
    {
        QStringList cells = log.model().grid().rows.value(row);
        while (cells.size() < quellix::LogTableModel::ColumnCount)
            cells.append(QString());
        return cells;
    }

    // Runs step each time the run lets the test's thread handle its events, until step returns
    // true or the run is over.
    void duringRun(std::function<bool()> step)
    {
        QMetaObject::invokeMethod(
            &run,
            [this, step] {
                if (run.isRunning() && !step())
                    duringRun(step);
            },
            Qt::QueuedConnection);
    }

    quellix::Preferences preferences;
    quellix::CleaningLog log;
    quellix::MemoryFigures memory{preferences};
    quellix::CpuLoad cpu;
    quellix::UsageGraph graph;
    quellix::FreeRun run{preferences, memory, log};
    // "2 of 3" for each pass begun, in order.
    QStringList passesBegun;
};
