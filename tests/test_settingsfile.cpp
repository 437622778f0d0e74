// The settings file byte for byte after a first start, after changes made in the window and
// after each kind of run: what the program writes there is what its users' files already hold,
// whatever is reworked behind the window. The expected files are in tests/data/settings;
// QUELLIX_WRITE_EXPECTED=1 writes them afresh from this build (look at the diff before keeping it).
#include "app/MainWindow.h"
#include "app/TrayShell.h"
#include "freeing/AutomaticFreeing.h"
#include "freeing/FreeRun.h"
#include "settings/Preferences.h"
#include "support/ProgramRunner.h"
#include "support/RunAndWait.h"
#include "support/TestEnvironment.h"
#include "support/ProgramFixture.h"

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
    std::function<void(Program &)> act; // in a window of this process
    QStringList commandLine = {};          // or the real program, started with these
};

const Case cases[] = {
    {"first-start", [](Program &) {}},
    {"target", [](Program &w) {
         ctl<QSlider>(w, "tbrTarget")->setValue(40);
         w.preferences().storeTargetRam();
     }},
    {"attempts", [](Program &w) { ctl<QSpinBox>(w, "spnAtempts")->setValue(5); }},
    {"update-period", [](Program &w) { ctl<QSpinBox>(w, "spnSec")->setValue(3); }},
    {"si-units", [](Program &w) { ctl<QRadioButton>(w, "rb_SI")->setChecked(true); }},
    {"automatic-freeing", [](Program &w) { ctl<QCheckBox>(w, "chbAuto_Free")->setChecked(true); }},
    {"not-silent", [](Program &w) { ctl<QCheckBox>(w, "chbAuto_Free_Silent")->setChecked(false); }},
    {"automatic-level", [](Program &w) {
         ctl<QSlider>(w, "tbrAuto_Level")->setValue(30);
         ctl<QSlider>(w, "tbrAuto_Trigger_Level")->setValue(40);
         ctl<QSlider>(w, "tbrCPU_Threshold")->setValue(50);
     }},
    {"no-process-list", [](Program &w) { ctl<QCheckBox>(w, "cbx_Process")->setChecked(false); }},
    {"window-run", [](Program &w) { windowRun(w, 5); }},
    {"quick-clean", [](Program &w) {
         w.tray().menu()->findChild<QAction *>(QStringLiteral("LightClean1"))->trigger();
         waitForRunEnd(w.freeRun());
     }},
    {"automatic-run", [](Program &w) {
         w.automatic().onTestButtonClicked();
         waitForRunEnd(w.freeRun());
     }},
    {"command-line-run", {}, {"/f:5", "/a:1", "/s:y"}},
};

class SettingsFile : public QuellixTest {};

TEST_F(SettingsFile, IsByteForByteWhatItWas)
{
    const bool writeExpected = qEnvironmentVariableIsSet("QUELLIX_WRITE_EXPECTED");
    const QString folder = QStringLiteral(QUELLIX_SOURCE_DIR "/tests/data/settings/");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestEnvironment::instance().reset();
        if (c.commandLine.isEmpty()) {
            auto window = createProgram();
            c.act(*window);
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
