// The settings file byte for byte after a first start, after changes made in the window and
// after each kind of run: what the program writes there is what its users' files already hold,
// whatever is reworked behind the window. The expected files are in tests/data/settings;
// QUELLIX_WRITE_EXPECTED=1 writes them afresh from this build (look at the diff before keeping it).
#include "app/MainWindow.h"
#include "app/TrayShell.h"
#include "freeing/AutomaticFreeing.h"
#include "freeing/FreeRun.h"
#include "settings/Preferences.h"
#include "support/ProgramFixture.h"
#include "support/ProgramRunner.h"
#include "support/RunAndWait.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QMenu>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <functional>

using namespace quellix;

namespace {

struct Case {
    const char *name;
    std::function<void(ProgramFixture &)> act; // in a window of this process
    QStringList commandLine = {};              // or the real program, started with these
};

const Case cases[] = {
    {"first-start", [](ProgramFixture &) {}},
    {"target",
        [](ProgramFixture &fixture) {
            ctl<QSlider>(fixture, "tbrTarget")->setValue(40);
            fixture.preferences().storeTargetRam();
        }},
    {"attempts", [](ProgramFixture &fixture) { ctl<QSpinBox>(fixture, "spnAtempts")->setValue(5); }},
    {"update-period", [](ProgramFixture &fixture) { ctl<QSpinBox>(fixture, "spnSec")->setValue(3); }},
    {"si-units", [](ProgramFixture &fixture) { ctl<QRadioButton>(fixture, "rb_SI")->setChecked(true); }},
    {"automatic-freeing", [](ProgramFixture &fixture) { ctl<QCheckBox>(fixture, "chbAuto_Free")->setChecked(true); }},
    {"not-silent", [](ProgramFixture &fixture) { ctl<QCheckBox>(fixture, "chbAuto_Free_Silent")->setChecked(false); }},
    {"automatic-level",
        [](ProgramFixture &fixture) {
            ctl<QSlider>(fixture, "tbrAuto_Level")->setValue(30);
            ctl<QSlider>(fixture, "tbrAuto_Trigger_Level")->setValue(40);
            ctl<QSlider>(fixture, "tbrCPU_Threshold")->setValue(50);
        }},
    {"no-process-list", [](ProgramFixture &w) { ctl<QCheckBox>(w, "cbx_Process")->setChecked(false); }},
    {"window-run", [](ProgramFixture &w) { windowRun(w, 5); }},
    {"quick-clean",
        [](ProgramFixture &w) {
            w.tray().menu()->findChild<QAction *>(QStringLiteral("LightClean1"))->trigger();
            waitForRunEnd(w.freeRun());
        }},
    {"automatic-run",
        [](ProgramFixture &w) {
            w.automatic().onTestButtonClicked();
            waitForRunEnd(w.freeRun());
        }},
    {"command-line-run", {}, {"/f:5", "/a:1", "/s:y"}},
};

class SettingsFile : public QuellixTest { };

TEST_F(SettingsFile, IsByteForByteWhatItWas)
{
    const bool writeExpected = qEnvironmentVariableIsSet("QUELLIX_WRITE_EXPECTED");
    const QString folder = QStringLiteral(QUELLIX_SOURCE_DIR "/tests/data/settings/");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestEnvironment::instance().reset();
        if (c.commandLine.isEmpty()) {
            auto fixture = createProgram();
            c.act(*fixture);
        } else {
            ASSERT_TRUE(ProgramRunner::install());
            const auto program = ProgramRunner::start(c.commandLine);
            ASSERT_TRUE(program->waitForFinished(60000));
            ASSERT_EQ(program->exitCode(), 0) << program->readAllStandardError().toStdString();
        }
        const QByteArray written = TestEnvironment::readFile(TestEnvironment::instance().userHive());
        ASSERT_FALSE(written.isEmpty());
        const QString expectedPath = folder + QLatin1String(c.name) + QStringLiteral(".reg");
        if (writeExpected)
            TestEnvironment::writeFile(expectedPath, written);
        EXPECT_EQ(written, TestEnvironment::readFile(expectedPath));
    }
}

} // namespace
