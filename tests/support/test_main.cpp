/*
 * Prepares the environment, the application and the scripted services, then runs the tests.
 */
#include "support/RecordedNotifications.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnvironment.h"

#include "desktop/Application.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // Qt picks its platform plugin when the application is constructed, so this comes first; a
    // value already set wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TestEnvironment::instance(); // before anything reads the environment
    quellix::Application app(argc, argv);
    quellix::setDialogService(&ScriptedDialogs::instance());
    quellix::setDesktopNotifications(&RecordedNotifications::instance());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
