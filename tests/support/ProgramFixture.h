#pragma once

#include "app/MainWindow.h"
#include "app/Program.h"
#include "freeing/FreeRun.h"
#include "storage/Registry.h"

#include <QStringList>

#include <memory>
#include <stdexcept>

// The program over the test's temporary program folder, created and started as the program
// entry does.
std::unique_ptr<quellix::Program> createProgram(const QStringList &parameters = {});
// The models of a program, where its timers live.
QList<QObject *> programModels(quellix::Program &program);

// A timer of the models or a control of the window by its design name (the window is made if
// it was not yet); throws (failing the test) if none.
template<typename T>
T *ctl(quellix::Program &program, const char *name)
{
    for (QObject *model : programModels(program))
        if (auto *found = model->findChild<T *>(QLatin1String(name)))
            return found;
    if (auto *found = program.window().findChild<T *>(QLatin1String(name)))
        return found;
    throw std::runtime_error(std::string("no control named ") + name);
}

// The user's settings key; the test fails if it is missing.
quellix::RegistryKey settingsKey();
// A stored settings number.
quint32 storedSetting(const char *name);

// A run as the "Free RAM" button starts it, of `percentage` with the stored pass count, waited for.
quellix::RunSummary windowRun(quellix::Program &program, int percentage);
