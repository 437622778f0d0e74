#include "app/MainWindow.h"

#include "desktop/DesktopOpen.h"
#include "desktop/HandlerEdge.h"
#include "freeing/FreeRun.h"
#include "look/Accessibility.h"
#include "look/Controls.h"
#include "look/FocusMark.h"
#include "look/ProductArt.h"
#include "look/SkinStyleSheets.h"
#include "pages/AboutPage.h"
#include "pages/MemoryPage.h"
#include "pages/MonitorPage.h"
#include "pages/ProcessesPage.h"
#include "pages/ReportPage.h"
#include "pages/SettingsPage.h"
#include "settings/Settings.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeySequence>
#include <QScreen>
#include <QShortcut>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace quellix {
namespace {

constexpr int designedHeight = 408;
constexpr int designedMinimumWidth = 603;

} // namespace

MainWindow::MainWindow(const WindowModels &models)
    : manual(models.manualPath)
{
    setObjectName(QStringLiteral("frmQLmain"));
    setWindowIcon(programIcon());
    // Before the pages are made, so that this sees the focus before a page disables the control
    // that holds it.
    connect(&models.freeRun, &FreeRun::runStarted, this, &MainWindow::runStarted);
    accessibility::install();
    buildFrame(models);
    addKeyboardWays(models.freeRun);
    nameForScreenReaders();
    announceRuns(models.freeRun);
    // Made only to be shown: the skin and the size rule are in place before it is first mapped.
    applyWindowLook();
    applySizeRule();
    // A run holds the pages; help stays at hand meanwhile.
    holdPages(models.freeRun.isRunning());
    connect(&models.freeRun, &FreeRun::runFinished, this, &MainWindow::runFinished);
}

MainWindow::~MainWindow() = default;

void MainWindow::buildFrame(const WindowModels &m)
{
    setWindowTitle(QStringLiteral(" Quellix Pro 2.2"));
    // Close and maximise only, where the window manager honours the hint.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    // The frame adds to the 551 x 382 client area; the size rule holds the whole window.
    setMinimumSize(designedMinimumWidth, designedHeight);
    setMaximumHeight(designedHeight);
    resize(designedMinimumWidth, designedHeight);

    tabs = controls::named<QTabWidget>(nullptr, "pg_RAM");
    memoryTab = new MemoryPage(m.preferences, m.memory, m.cpu, m.freeRun);
    tabs->addTab(memoryTab, QStringLiteral(" Memory "));
    tabs->addTab(new MonitorPage(m.preferences, m.graph, m.memory), QStringLiteral(" Monitor "));
    tabs->addTab(new ProcessesPage(m.processes), QStringLiteral("Processes"));
    tabs->addTab(new ReportPage(m.log), QStringLiteral("   Report   "));
    tabs->addTab(new SettingsPage(m.preferences, m.memory, m.automatic, m.freeRun), QStringLiteral("Settings"));
    tabs->addTab(new AboutPage(manual), QStringLiteral("   About   "));
    tabs->setCurrentWidget(memoryTab);

    // The help button lies beside the tabs, not on them: a run disables the pages, and help
    // stays at hand meanwhile.
    helpButton = controls::named<QToolButton>(nullptr, "btn_Help");
    helpButton->setFixedSize(32, 22);
    helpButton->setText(QStringLiteral("?"));
    helpButton->setToolTip(QStringLiteral("Display the help manual"));
    connect(helpButton, &QToolButton::clicked, this, reportingErrors([this] { openOnDesktop(manual, this); }));

    auto *frame = controls::named<QFrame>(this, "skn_Form");
    frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    frame->setLineWidth(1);
    auto *frameLayout = new QGridLayout(frame);
    frameLayout->setContentsMargins(1, 1, 1, 1);
    frameLayout->addWidget(tabs, 0, 0);
    frameLayout->addWidget(helpButton, 0, 0, Qt::AlignTop | Qt::AlignRight);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
}

void MainWindow::addKeyboardWays(FreeRun &run)
{
    // The window sees these keys before its controls (a table would take Ctrl+Tab), as the
    // designed window's key preview did.
    const auto shortcut = [this](const QList<QKeySequence> &keys, auto handler) {
        auto *action = new QShortcut(this);
        action->setKeys(keys);
        action->setContext(Qt::WindowShortcut);
        connect(action, &QShortcut::activated, this, reportingErrors(handler));
    };
    shortcut(
        {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)}, [this] { stepPage(1); });
    shortcut({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
                 QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
        [this] { stepPage(-1); });
    shortcut({QKeySequence(Qt::Key_F1)}, [this] { helpButton->click(); });
    const auto action = [this](const char *name, const QKeySequence &key, auto handler) {
        auto *made = new QAction(this);
        made->setObjectName(QLatin1String(name));
        made->setShortcut(key);
        made->setShortcutContext(Qt::WindowShortcut);
        addAction(made);
        connect(made, &QAction::triggered, this, reportingErrors(handler));
        return made;
    };
    // Stops a run as Abort does; only while one works, so that Escape is left alone otherwise.
    abortAction = action("actAbortRun", QKeySequence(Qt::Key_Escape), [&run] { run.abort(); });
    abortAction->setEnabled(run.isRunning());
    action("actQuit", QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { emit quitRequested(); });
    new FocusMark(this);
}

void MainWindow::holdPages(bool held)
{
    // The Memory page holds its own controls; its progress and Abort stay at hand.
    tabs->tabBar()->setEnabled(!held);
    for (int index = 0; index < tabs->count(); ++index)
        if (tabs->widget(index) != memoryTab)
            tabs->widget(index)->setEnabled(!held);
    if (abortAction)
        abortAction->setEnabled(held);
}

void MainWindow::runStarted()
{
    focusBeforeRun = focusWidget();
    holdPages(true);
}

void MainWindow::runFinished()
{
    holdPages(false);
    // The keyboard goes back where the run found it, when the run moved it away: to "Free
    // RAM" on the Memory tab, so that Space starts a new run and does not open the manual.
    const QPointer<QWidget> before = std::exchange(focusBeforeRun, nullptr);
    if (!before || focusWidget() == before)
        return;
    QWidget *back = tabs->currentWidget() == memoryTab ? memoryTab->freeRamButton() : before.data();
    if (!back->isEnabled() || !back->isVisibleTo(this))
        back = firstControlOfPage();
    if (back)
        back->setFocus(Qt::OtherFocusReason);
}

void MainWindow::stepPage(int step)
{
    // A run holds the pages.
    if (!tabs->tabBar()->isEnabled())
        return;
    const int count = tabs->count();
    tabs->setCurrentIndex((tabs->currentIndex() + step + count) % count);
    if (QWidget *first = firstControlOfPage())
        first->setFocus(Qt::TabFocusReason);
}

QWidget *MainWindow::firstControlOfPage() const
{
    QWidget *page = tabs->currentWidget();
    for (QWidget *next = page->nextInFocusChain(); next && next != page; next = next->nextInFocusChain())
        if (page->isAncestorOf(next) && (next->focusPolicy() & Qt::TabFocus) && next->isEnabled()
            && next->isVisibleTo(page))
            return next;
    return nullptr;
}

void MainWindow::nameForScreenReaders()
{
    // Controls that show no caption of their own are named by the caption beside them, with
    // the unit of their value; a meter adds its percentage to its name itself.
    const std::pair<const char *, const char *> names[] = {
        {"pg_RAM", "Pages"},
        {"btn_Help", "Help"},
        {"tbrTarget", "Targeted RAM to free, in percent"},
        {"pbrTargetRAM", "Percentage of RAM to free"},
        {"pbrUsedRAM", "Memory now in use"},
        {"pbrFreeRAM", "Memory currenty free"},
        {"pbrVM", "Virtual Memory"},
        {"pbrCPU", "CPU Usage"},
        {"pbrWorking", "Attempting to free RAM"},
        {"scpGraph", "RAM Usage Monitor"},
        {"grd_Process", "Processes Memory Usage Log"},
        {"grd_Log", "Memory Cleaning Log"},
        {"spnSec", "Update RAM statistics every, in seconds"},
        {"spnAtempts", "Attempts to free target RAM"},
        {"spn_Process", "Update Process statistics every, in seconds"},
        {"tbrAuto_Level", "Auto RAM to Free, in percent"},
        {"tbrAuto_Trigger_Level", "RAM Trigger Level, in percent"},
        {"tbrCPU_Threshold", "CPU Threshold, in percent"},
        {"suiImagePanel1", "Corvalen's Website"},
    };
    for (const auto &[name, caption] : names)
        if (QWidget *control = findChild<QWidget *>(QLatin1String(name)))
            control->setAccessibleName(QLatin1String(caption));
    helpButton->setAccessibleDescription(helpButton->toolTip());
    // The trackbars show 0..100 as designed; a reader is told the range each value is held in.
    const std::pair<const char *, Preference> held[]
        = {{"tbrTarget", Preference::TargetRam}, {"tbrAuto_Level", Preference::AutoLevel},
            {"tbrAuto_Trigger_Level", Preference::AutoTriggerLevel}, {"tbrCPU_Threshold", Preference::CpuThreshold}};
    for (const auto &[name, which] : held)
        if (auto *track = findChild<QSlider *>(QLatin1String(name)))
            accessibility::holdRange(track, settingRow(which).minimum, settingRow(which).maximum);
}

void MainWindow::announceRuns(FreeRun &run)
{
    // The banner, the pass and the result change where a reader is not: each pass and the
    // result are said once.
    auto *news = new accessibility::Announcer(this);
    connect(&run, &FreeRun::passBegun, news,
        [news](qint32 pass, qint32 passes) { news->announce(QStringLiteral("Pass %1 of %2").arg(pass).arg(passes)); });
    connect(&run, &FreeRun::resultReady, news, &accessibility::Announcer::announce);
}

void MainWindow::applyWindowLook()
{
    setStyleSheet(windowLook());
}

void MainWindow::applySizeRule()
{
    ensurePolished();
    const QSize needed = layout()->totalMinimumSize();
    const int height = std::max(designedHeight, needed.height());
    setMinimumSize(std::max(designedMinimumWidth, needed.width()), height);
    setMaximumHeight(height);
    resize(std::max(width(), minimumWidth()), height);
}

void MainWindow::showMemoryTab()
{
    tabs->setCurrentWidget(memoryTab);
    repaint();
}

void MainWindow::showEvent(QShowEvent *event)
{
    // Centred on the primary screen the first time it is shown.
    if (!placed && !event->spontaneous()) {
        placed = true;
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            QRect frame(QPoint(), size());
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QWidget::showEvent(event);
    // The keyboard starts on the first control of the page in front, not nowhere.
    if (!focusWidget())
        if (QWidget *first = firstControlOfPage())
            first->setFocus(Qt::OtherFocusReason);
    if (!event->spontaneous())
        emit shownAgain();
}

void MainWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    // Restoring the minimised window makes it visible again, as showing it does.
    if ((static_cast<QWindowStateChangeEvent *>(event)->oldState() & Qt::WindowMinimized) && !isMinimized()
        && isVisible())
        emit shownAgain();
    if (isMinimized())
        emit minimised();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    event->ignore();
    emit closeRequested();
}

} // namespace quellix
