/*
 * Plays back queued answers, first in first out, to the dialog calls it receives, while keeping
 * the texts and filters passed in for a test to check afterwards.
 */
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

ScriptedDialogs &ScriptedDialogs::instance()
{
    static ScriptedDialogs dialogs;
    return dialogs;
}

void ScriptedDialogs::message(QWidget *, const QString &text)
{
    messages << text;
}

bool ScriptedDialogs::confirm(QWidget *, const QString &text)
{
    messages << text;
    // ADD_FAILURE marks the test failed but does not leave the function, so an answer is still
    // returned and front() is not reached on an empty queue.
    if (confirms.empty()) {
        ADD_FAILURE() << "unexpected confirmation: " << text.toStdString();
        return false;
    }
    const bool answer = confirms.front();
    confirms.pop_front();
    return answer;
}

std::optional<QString> ScriptedDialogs::saveFileName(QWidget *, const QString &filter)
{
    saveFilters << filter;
    if (saveNames.empty()) {
        ADD_FAILURE() << "unexpected save dialog";
        return std::nullopt;
    }
    auto answer = saveNames.front();
    saveNames.pop_front();
    return answer;
}

void ScriptedDialogs::reset()
{
    messages.clear();
    saveFilters.clear();
    confirms.clear();
    saveNames.clear();
}
