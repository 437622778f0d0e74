// The desktop dialogs without a display: every box writes its text to standard error and
// answers at once with its default button, so an unattended run never waits.
#include "platform/Dialogs.h"
#include "support/ScriptedDialogs.h"

#include <QGuiApplication>
#include <QScopeGuard>

#include <gtest/gtest.h>

using quellix::dialogs;

TEST(DesktopDialogsWithoutDisplay, AnswerWithTheDefaultButtonAndWriteTheTextToStandardError)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    quellix::setDialogService(nullptr);
    const auto restore = qScopeGuard([] { quellix::setDialogService(&ScriptedDialogs::instance()); });

    testing::internal::CaptureStderr();
    const bool answer = dialogs().confirm(nullptr, QStringLiteral("Clear the log now?"));
    dialogs().message(nullptr, QStringLiteral("Unable to store monitor view."));
    const std::string errors = testing::internal::GetCapturedStderr();

    EXPECT_TRUE(answer) << "Yes is the confirmation box's default button";
    EXPECT_EQ(errors, "Clear the log now?\nUnable to store monitor view.\n");
    EXPECT_TRUE(ScriptedDialogs::instance().messages.isEmpty()) << "the desktop dialogs answered";
}
