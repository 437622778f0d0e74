// The desktop dialogs without a display: every box writes its text to standard error and
// answers at once with its default button, so an unattended run never waits. What cannot be
// opened on the desktop is told in a box.
#include "app/MainWindow.h"
#include "desktop/DesktopOpen.h"
#include "desktop/Dialogs.h"
#include "support/ProgramFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QUrl>

#include <memory>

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

// The help button and the About tab's links where the desktop cannot open them: a message box
// through the seam says so with the address; where it can, nothing is said.
class OpeningOnTheDesktop : public QuellixTest {
protected:
    void SetUp() override
    {
        QuellixTest::SetUp();
        bin = TestEnvironment::instance().root() + "/bin";
        QDir().mkpath(bin);
        path = qgetenv("PATH");
        qputenv("PATH", bin.toLocal8Bit());
        fixture = createProgram();
        fixture->window().show();
    }
    void TearDown() override
    {
        waitForOpeners();
        fixture.reset();
        qputenv("PATH", path);
        QuellixTest::TearDown();
    }

    // An xdg-open that notes its argument and ends with `status`, as the real one does when it
    // finds no program for the address (3) or has opened it (0).
    void fakeOpener(int status)
    {
        QFile::remove(TestEnvironment::instance().root() + "/opened");
        TestEnvironment::writeFile(bin + "/xdg-open",
            QStringLiteral("#!/bin/sh\necho \"$1\" >> '%1/opened'\nexit %2\n")
                .arg(TestEnvironment::instance().root())
                .arg(status)
                .toUtf8());
        QFile(bin + "/xdg-open").setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }

    static bool waitForOpeners()
    {
        return QTest::qWaitFor([] { return qApp->findChildren<QProcess *>().isEmpty(); }, 20000);
    }

    // What the user can click, and the address each opens.
    QList<std::pair<QWidget *, QString>> clickables()
    {
        const QString manual = TestEnvironment::instance().programDir() + "Quellix Pro.html";
        const QString url = QUrl::fromLocalFile(manual).toString(QUrl::FullyEncoded);
        return {{ctl<QWidget>(*fixture, "btn_Help"), manual}, {ctl<QWidget>(*fixture, "lblWebSite"), url + "#maker"},
            {ctl<QWidget>(*fixture, "VrHyperLink2"), url + "#product"}};
    }

    QString bin;
    QByteArray path;
    std::unique_ptr<ProgramFixture> fixture;
};

TEST_F(OpeningOnTheDesktop, WithoutAProgramToOpenItAMessageGivesTheAddress)
{
    for (const int status : {-1, 3}) {
        SCOPED_TRACE(status);
        if (status >= 0)
            fakeOpener(status);
        for (const auto &[control, address] : clickables()) {
            ScriptedDialogs::instance().messages.clear();
            QTest::mouseClick(control, Qt::LeftButton);
            ASSERT_TRUE(QTest::qWaitFor([] { return !ScriptedDialogs::instance().messages.isEmpty(); }, 20000))
                << control->objectName().toStdString();
            EXPECT_EQ(ScriptedDialogs::instance().messages, QStringList{quellix::cannotOpenText(address)});
            EXPECT_TRUE(quellix::cannotOpenText(address).contains("\r\n\r\n" + address + "\r\n\r\n"));
        }
    }
}

TEST_F(OpeningOnTheDesktop, WhatTheDesktopOpensIsSaidNothingOf)
{
    fakeOpener(0);
    QStringList addresses;
    for (const auto &[control, address] : clickables()) {
        QTest::mouseClick(control, Qt::LeftButton);
        addresses.append(address);
    }
    ASSERT_TRUE(waitForOpeners());
    // The openers run side by side: each noted its address once, in any order.
    QStringList opened = QString::fromUtf8(TestEnvironment::readFile(TestEnvironment::instance().root() + "/opened"))
                             .split('\n', Qt::SkipEmptyParts);
    opened.sort();
    addresses.sort();
    EXPECT_EQ(opened, addresses);
    EXPECT_TRUE(ScriptedDialogs::instance().messages.isEmpty());
}
