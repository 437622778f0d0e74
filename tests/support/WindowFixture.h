#pragma once

#include "app/MainWindow.h"
#include "platform/Registry.h"

#include <QStringList>

#include <memory>
#include <stdexcept>

// A main window over the test's temporary program folder, created as the program entry does.
std::unique_ptr<quellix::MainWindow> createWindow(const QStringList &parameters = {});
// The parts of a window, where its controls and timers live.
QList<QObject *> windowParts(quellix::MainWindow &window);

// A control or timer of the window by its design name; throws (failing the test) if none.
template<typename T>
T *ctl(quellix::MainWindow &window, const char *name)
{
    if (auto *found = window.findChild<T *>(QLatin1String(name)))
        return found;
    for (QObject *part : windowParts(window))
        if (auto *found = part->findChild<T *>(QLatin1String(name)))
            return found;
    throw std::runtime_error(std::string("no control named ") + name);
}

// The user's settings key; the test fails if it is missing.
quellix::RegistryKey settingsKey();
// A stored settings number.
quint32 storedSetting(const char *name);
