#pragma once

#include "desktop/Dialogs.h"

#include <QStringList>
#include <deque>

// Answers the program's dialogs from a script and records every text shown.
// Installed for the whole test run by the test main.
class ScriptedDialogs final : public quellix::DialogService {
public:
    static ScriptedDialogs &instance();

    void message(QWidget *parent, const QString &text) override;
    bool confirm(QWidget *parent, const QString &text) override;
    std::optional<QString> saveFileName(QWidget *parent, const QString &filter) override;

    void nextConfirm(bool yes) { confirms.push_back(yes); }
    void nextSaveFileName(std::optional<QString> name) { saveNames.push_back(std::move(name)); }
    void reset();

    QStringList messages;    // texts of message and confirmation boxes, in order
    QStringList saveFilters; // filters the save dialog was shown with

private:
    std::deque<bool> confirms;
    std::deque<std::optional<QString>> saveNames;
};
