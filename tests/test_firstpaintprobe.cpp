// The paint-time probe of the benchmarks: only when QUELLIX_BENCH_PAINT_LOG names a file, and
// only for the main window's first paint after a request to come forward, does it note the times.
#include "app/FirstPaintProbe.h"
#include "desktop/SingleInstance.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QWidget>

#include <ostream>

using quellix::FirstPaintProbe;
using quellix::SingleInstance;

namespace {

// Counts real paint events, because an exposed window has not necessarily been painted yet; the
// test waits for both before it looks at the log.
class CountedPaints : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

struct ProbeCase {
    const char *name;
    bool logNamed;
    bool requested;
    const char *windowName;
    bool noted;
};

void PrintTo(const ProbeCase &c, std::ostream *out)
{
    *out << c.name;
}

// QuellixTest supplies the fixture, so the parameter comes from the WithParamInterface mix-in;
// TestWithParam would bring in a second Test base.
class FirstPaintProbeCases : public QuellixTest, public ::testing::WithParamInterface<ProbeCase> { };

} // namespace

TEST_P(FirstPaintProbeCases, NotesOnlyTheMainWindowsPaintAfterARequest)
{
    const ProbeCase &c = GetParam();
    const QString log = TestEnvironment::instance().root() + "/paint";
    if (c.logNamed)
        qputenv("QUELLIX_BENCH_PAINT_LOG", QFile::encodeName(log));
    // Runs on an early return from a failed ASSERT too, so the variable cannot leak into later
    // tests and switch the probe on there.
    const auto unset = qScopeGuard([] { qunsetenv("QUELLIX_BENCH_PAINT_LOG"); });

    SingleInstance instance(QStringLiteral("Tolvane"));
    FirstPaintProbe::installFromEnvironment(instance);
    EXPECT_EQ(instance.findChildren<FirstPaintProbe *>().size(), c.logNamed ? 1 : 0);
    // Emitted directly, so no second process is needed, and before the window is shown, because
    // the request has to precede the first paint.
    if (c.requested)
        emit instance.comeForwardRequested({});

    CountedPaints window;
    window.setObjectName(QLatin1String(c.windowName));
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.paints > 0; }, 5000));
    if (c.noted) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile(log).size() > 0; }, 5000));
        const QString text = QString::fromLatin1(TestEnvironment::readFile(log));
        // The anchors demand a single line with two decimals per number. From "shown 1204.50
        // painted 1231.75" the captures are 1204.50 and 1231.75, and the first must not exceed the
        // second; equal values pass.
        const auto match
            = QRegularExpression(QStringLiteral("^shown (\\d+\\.\\d\\d) painted (\\d+\\.\\d\\d)\\n$")).match(text);
        ASSERT_TRUE(match.hasMatch()) << text.toStdString();
        EXPECT_LE(match.captured(1).toDouble(), match.captured(2).toDouble());
    } else {
        // The zero timer that would note the paint has had its turn.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        // The file must not exist at all; an empty one would already be a failure.
        EXPECT_FALSE(QFile::exists(log));
    }
}

// The first row meets all three conditions. Each of the others breaks exactly one, the request,
// the window's name or the log variable, so a failure points at the condition the probe ignored.
INSTANTIATE_TEST_SUITE_P(Cases, FirstPaintProbeCases,
    ::testing::Values(ProbeCase{"RequestThenMainWindow", true, true, "frmQLmain", true},
        ProbeCase{"MainWindowWithoutRequest", true, false, "frmQLmain", false},
        ProbeCase{"RequestThenAnotherWindow", true, true, "frmOther", false},
        ProbeCase{"NoLogNamed", false, true, "frmQLmain", false}),
    [](const ::testing::TestParamInfo<ProbeCase> &instance) { return std::string(instance.param.name); });
