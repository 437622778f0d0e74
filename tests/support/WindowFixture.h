#pragma once

#include "app/MainWindow.h"
#include "platform/Registry.h"

#include <QStringList>

#include <memory>

// A main window over the test's temporary program folder, created as the program entry does.
std::unique_ptr<quellix::TfrmQLmain> createWindow(const QStringList &parameters = {});
// The user's settings key; the test fails if it is missing.
quellix::RegistryKey settingsKey();
// A stored settings number.
quint32 storedSetting(const char *name);
