// The Memory tab.
#include "pages/MemoryPage.h"

#include "desktop/HandlerEdge.h"
#include "freeing/FreeRun.h"
#include "freeing/WorkingProgress.h"
#include "look/Controls.h"
#include "look/PageLayout.h"
#include "monitor/CpuLoad.h"
#include "monitor/MemoryFigures.h"
#include "settings/Preferences.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace quellix {
namespace {

// Progress widgets repaint at screen rate, not once per block.
constexpr qint64 progressPaintMilliseconds = 16;
// A short run ends before the user could stop it; a longer one offers Abort.
constexpr int abortShownAfterMilliseconds = 3000;

int clampToInt(qint64 value)
{
    return static_cast<int>(
        std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// A bar keeps its value when given one outside 0..100, as the designed bars do.
void setPercentage(QProgressBar *bar, qint64 percent)
{
    if (percent >= 0 && percent <= 100)
        bar->setValue(static_cast<int>(percent));
}

// Which kernel figure a number of the tab shows, and what `free` calls it. Inside a memory
// cgroup with a limit (a container, a systemd slice) the limit caps the memory figures.
enum class Figure { Total, Used, Available, SwapUsed, SwapTotal, Swap, Cpu, Result };

QString figureHint(Figure figure)
{
    switch (figure) {
    case Figure::Total:
        return QStringLiteral("Total RAM: MemTotal in /proc/meminfo, what free calls \"total\" on its Mem: line "
                              "(snapped to a round figure as the design shows it).");
    case Figure::Used:
        return QStringLiteral("MemTotal minus MemAvailable in /proc/meminfo: what free calls \"used\" "
                              "on its Mem: line (procps 4 and later).");
    case Figure::Available:
        return QStringLiteral("MemAvailable in /proc/meminfo: what free calls \"available\", not its "
                              "\"free\" (available also counts the file cache the kernel can drop).");
    case Figure::SwapUsed:
        return QStringLiteral("SwapTotal minus SwapFree in /proc/meminfo: what free calls \"used\" on its "
                              "Swap: line. Virtual Memory is swap.");
    case Figure::SwapTotal:
        return QStringLiteral("SwapTotal in /proc/meminfo: what free calls \"total\" on its Swap: line. "
                              "Virtual Memory is swap.");
    case Figure::Swap:
        return QStringLiteral("Virtual Memory is swap: what free shows on its Swap: line, from SwapTotal "
                              "and SwapFree in /proc/meminfo.");
    case Figure::Result:
        return QStringLiteral("How the last run changed what free shows: \"available\" (MemAvailable, the "
                              "figure shown above as free), \"free\" (MemFree), the file cache (buff/cache: "
                              "Buffers + Cached + SReclaimable) and swap in use.");
    case Figure::Cpu:
        break;
    }
    return QStringLiteral("The share of time the processors were busy since the last sample, from /proc/stat "
                          "(free does not show it; top calls it %Cpu).");
}

} // namespace

MemoryPage::MemoryPage(Preferences &settings, MemoryFigures &figures, CpuLoad &load, FreeRun &run)
    : preferences(settings)
    , memory(figures)
    , cpu(load)
    , freeRun(run)
{
    QVBoxLayout *layout = layOutPage(this, "tab_FreeMemory", {figuresPanel(), targetPanel()});
    layout->setStretch(0, 3);
    layout->setStretch(1, 2);
    abortDelay = new QTimer(this);
    abortDelay->setObjectName(QStringLiteral("tmrShowAbort"));
    abortDelay->setSingleShot(true);
    abortDelay->setInterval(abortShownAfterMilliseconds);
    connect(abortDelay, &QTimer::timeout, abortButton, &QWidget::show);

    showFigures();
    showPageFile();
    showCpuLoad();
    showTarget();
    showResult(run.resultLine());
    // Made while a run works (a silent automatic run, then the window asked for): shown as
    // the run holds it.
    if (run.isRunning())
        runStarted(run.request());

    connect(&figures, &MemoryFigures::figuresChanged, this, &MemoryPage::showFigures);
    connect(&figures, &MemoryFigures::pageFileChanged, this, &MemoryPage::showPageFile);
    connect(&figures, &MemoryFigures::totalCaptionChanged, figuresGroup, &QGroupBox::setTitle);
    connect(&load, &CpuLoad::loadShown, this, &MemoryPage::showCpuLoad);
    connect(&settings, &Preferences::changed, this, [this](Preference which) {
        if (which == Preference::TargetRam)
            showTarget();
    });
    connect(
        &run, &FreeRun::targetCaptionChanged, this, [this] { targetGroup->setTitle(this->freeRun.targetCaption()); });
    connect(&run, &FreeRun::runStarted, this, &MemoryPage::runStarted);
    connect(&run, &FreeRun::runFinished, this, &MemoryPage::runFinished);
    connect(&run, &FreeRun::passBegun, this, [this](qint32 pass, qint32 passes) {
        passBar->setValue(0);
        passLabel->setText(QStringLiteral("Pass %1 of %2").arg(pass).arg(passes));
    });
    connect(&run, &FreeRun::progressMade, this, [this] { showWorkingProgress(false); });
    connect(&run, &FreeRun::passDone, this, [this] { showWorkingProgress(true); });
    connect(&run, &FreeRun::resultReady, this, &MemoryPage::showResult);

    connect(freeButton, &QPushButton::clicked, this, reportingErrors([this] {
        // The page shows the run through the run's signals; a failure goes to the
        // application-wide message, as from any handler.
        this->freeRun.start({this->preferences.targetRam(), this->preferences.attempts(), RunRequest::Origin::Window},
            this, reportingErrors([](const RunOutcome &outcome) { outcome.summary(); }));
    }));
    connect(abortButton, &QPushButton::clicked, this, reportingErrors([this] { this->freeRun.abort(); }));
    connect(targetSlider, &QSlider::valueChanged, this, reportingErrors([this](int position) {
        this->preferences.setTargetRam(position);
        // The bar and the trackbar show what the target became, within its range.
        showTarget();
        this->memory.sampleMemory();
    }));
    targetSlider->installEventFilter(this);
}

QGroupBox *MemoryPage::figuresPanel()
{
    using namespace controls;
    // The designed hints, then the kernel's figure behind each number in the words `free` uses.
    const QString usedHint = QStringLiteral("Displays how much RAM is currently is use.\n") + figureHint(Figure::Used);
    const QString freeHint
        = QStringLiteral("Displays how RAM is currently free (not used).\n") + figureHint(Figure::Available);
    const QString cpuHint
        = QStringLiteral("Displays how much load your CPU(s) are taking in real time.\n") + figureHint(Figure::Cpu);
    figuresGroup = panel(this, "pnlTotal", memory.totalCaption());
    figuresGroup->setToolTip(figureHint(Figure::Total));
    usedLabel = label(figuresGroup, "lblUsedRAM", QStringLiteral("0"), usedHint);
    usedBar = bar(figuresGroup, "pbrUsedRAM", usedHint);
    freeLabel = label(figuresGroup, "lblFreeRAM", QStringLiteral("0"), freeHint);
    freeBar = bar(figuresGroup, "pbrFreeRAM", freeHint);
    swapUsedLabel = label(figuresGroup, "lbl_Page", QStringLiteral("0"), figureHint(Figure::SwapUsed));
    swapTotalLabel
        = label(figuresGroup, "lbl_Virtual_Memory_Total", QStringLiteral("0"), figureHint(Figure::SwapTotal));
    swapTotalLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    swapBar = bar(figuresGroup, "pbrVM", figureHint(Figure::SwapUsed));
    cpuLabel = label(figuresGroup, "lbl_Used_CPU", QStringLiteral("0"), cpuHint);
    cpuBar = bar(figuresGroup, "pbrCPU", cpuHint);

    auto *rows = new QGridLayout(figuresGroup);
    addRow(rows, label(figuresGroup, "", QStringLiteral("Memory now in use:"), usedHint), usedLabel, usedBar);
    addRow(rows, label(figuresGroup, "", QStringLiteral("Memory currenty free:"), freeHint), freeLabel, freeBar);
    auto *pageBox = new QWidget(figuresGroup);
    auto *page = new QHBoxLayout(pageBox);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(swapUsedLabel);
    page->addWidget(swapTotalLabel);
    addRow(
        rows, label(figuresGroup, "", QStringLiteral("Virtual Memory:"), figureHint(Figure::Swap)), pageBox, swapBar);
    addRow(rows, label(figuresGroup, "", QStringLiteral("CPU Usage:"), cpuHint), cpuLabel, cpuBar);

    auto *bannerRow = new QWidget(figuresGroup);
    auto *bannerPlace = new QGridLayout(bannerRow);
    bannerPlace->setContentsMargins(0, 0, 0, 0);
    freeingBanner = label(bannerRow, "pnlFreeing_RAM", QStringLiteral("Quellix is Freeing RAM"));
    QFont large = freeingBanner->font();
    large.setPointSize(14);
    large.setBold(true);
    freeingBanner->setFont(large);
    freeingBanner->setAlignment(Qt::AlignCenter);
    // Its room is kept while it is hidden, so showing it never squeezes the figures.
    QSizePolicy keepRoom = freeingBanner->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    freeingBanner->setSizePolicy(keepRoom);
    freeingBanner->hide();
    // The whole line, on as many lines as the window's width needs (two at the designed
    // width), never widening the window.
    resultLabel = label(bannerRow, "lblRunResult", QString(), figureHint(Figure::Result));
    resultLabel->setAlignment(Qt::AlignCenter);
    resultLabel->setTextFormat(Qt::PlainText);
    resultLabel->setWordWrap(true);
    resultLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    resultLabel->hide();
    bannerPlace->addWidget(freeingBanner, 0, 0);
    bannerPlace->addWidget(resultLabel, 0, 0);
    addRow(rows, bannerRow, nullptr, nullptr);
    return figuresGroup;
}

void MemoryPage::addRow(QGridLayout *rows, QWidget *caption, QWidget *value, QWidget *bar)
{
    const int row = rows->rowCount();
    if (!bar) {
        rows->addWidget(caption, row, 0, 1, 3);
        return;
    }
    rows->addWidget(caption, row, 0);
    rows->addWidget(value, row, 1);
    rows->addWidget(bar, row, 2);
}

QGroupBox *MemoryPage::targetPanel()
{
    using namespace controls;
    targetGroup = panel(this, "pnlFree", freeRun.targetCaption());
    targetSlider
        = trackBar(targetGroup, "tbrTarget", QStringLiteral("Use this trackbar to set how much RAM to try and free."));
    targetSlider->setTickPosition(QSlider::NoTicks);
    targetBar = bar(targetGroup, "pbrTargetRAM", QStringLiteral("Percentage of RAM to free."));
    freeButton = named<QPushButton>(targetGroup, "btnFreeRAM", QStringLiteral("Free RAM"));
    freeButton->setToolTip(QStringLiteral("Click here to free up RAM."));
    auto *target = new QGridLayout(targetGroup);
    target->addWidget(targetSlider, 0, 0);
    target->addWidget(freeButton, 0, 1, 2, 1);
    target->addWidget(targetBar, 1, 0);

    // The progress panel lies over the target area while a run works.
    progressPanel = named<QFrame>(targetGroup, "pnlPass");
    progressPanel->setAutoFillBackground(true);
    pleaseWaitLabel = label(progressPanel, "JvLabel9", QStringLiteral("Attempting to free RAM.  Please wait ..."));
    passLabel = label(progressPanel, "lblPass", QString());
    passPercentLabel = label(progressPanel, "lblWorking", QStringLiteral("100%"));
    passPercentLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A label of fixed size changes its text without asking the layouts above it to run again,
    // which would repaint the whole window on every progress update of a run.
    passPercentLabel->setFixedSize(48, 18);
    passBar = named<QProgressBar>(progressPanel, "pbrWorking");
    passBar->setTextVisible(false);
    passBar->setValue(0);
    // Shown while the run waits for other programs, with how long it has waited so far.
    waitingLabel = label(progressPanel, "lblWaiting", QString());
    waitingLabel->hide();
    abortButton = named<QPushButton>(progressPanel, "btn_Abort", QStringLiteral("Abort"));
    abortButton->setToolTip(QStringLiteral("Click here to abort RAM freeing."));
    abortButton->hide();
    auto *pass = new QGridLayout(progressPanel);
    pass->addWidget(pleaseWaitLabel, 0, 0, 1, 2);
    pass->addWidget(passLabel, 1, 0);
    pass->addWidget(passPercentLabel, 1, 1);
    pass->addWidget(passBar, 2, 0, 1, 2);
    pass->addWidget(waitingLabel, 3, 0, 1, 2);
    pass->addWidget(abortButton, 0, 2, 3, 1);
    // The progress takes the room; Abort, once shown, keeps a button's size.
    pass->setColumnStretch(0, 1);
    progressPanel->hide();
    return targetGroup;
}

bool MemoryPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == targetSlider && controls::isTrackBarRelease(event))
        // After the slider has taken the release, so the stored target is its final position.
        QTimer::singleShot(0, this, reportingErrors([this] { preferences.storeTargetRam(); }));
    return QWidget::eventFilter(watched, event);
}

QString MemoryPage::resultShown() const
{
    return resultLabel->isHidden() ? QString() : resultLabel->text();
}

QWidget *MemoryPage::freeRamButton() const
{
    return freeButton;
}

void MemoryPage::showFigures()
{
    if (!memory.hasSample())
        return;
    usedLabel->setText(memory.usedText());
    freeLabel->setText(memory.freeText());
    setPercentage(usedBar, memory.usedPercent());
    setPercentage(freeBar, memory.freePercent());
}

void MemoryPage::showPageFile()
{
    swapTotalLabel->setText(memory.pageTotalText());
    swapUsedLabel->setText(memory.pageUsedText());
    setPercentage(swapBar, memory.pageUsedPercent());
}

void MemoryPage::showCpuLoad()
{
    cpuBar->setValue(cpu.barValue());
    cpuLabel->setText(cpu.loadText());
}

void MemoryPage::showTarget()
{
    const int target = preferences.targetRam();
    const QSignalBlocker quiet(targetSlider);
    targetSlider->setValue(target);
    targetBar->setValue(target);
}

void MemoryPage::runStarted(const RunRequest &request)
{
    resultLabel->hide();
    // A named clean shows its percentage on the target bar; the trackbar keeps its position.
    if (request.origin == RunRequest::Origin::NamedClean)
        targetBar->setValue(request.percentage);
    passBar->setValue(0);
    progressPanel->setGeometry(8, 24, targetGroup->width() - 16, targetGroup->height() - 32);
    progressPanel->show();
    progressPanel->raise();
    passLabel->setText(QStringLiteral("Pass 1 of ") + QString::number(request.passes));
    passBar->setMaximum(clampToInt(2 * freeRun.blockCount()));
    freeButton->setEnabled(false);
    targetSlider->setEnabled(false);
    abortDelay->start();
    freeingBanner->show();
    showWaiting();
}

void MemoryPage::runFinished()
{
    // A named clean showed its own percentage on the bar: the caption, the trackbar and the
    // bar agree on the target again.
    showTarget();
    freeingBanner->hide();
    progressPanel->hide();
    abortDelay->stop();
    abortButton->hide();
    freeButton->setEnabled(true);
    targetSlider->setEnabled(true);
}

void MemoryPage::showWorkingProgress(bool now)
{
    if (!now && progressClock.isValid() && progressClock.elapsed() < progressPaintMilliseconds)
        return;
    progressClock.restart();
    passBar->setValue(clampToInt(freeRun.position()));
    passPercentLabel->setText(QString::number(workingPercent(freeRun.position(), passBar->maximum())) + '%');
    showWaiting();
}

void MemoryPage::showWaiting()
{
    const bool waiting = freeRun.waitingForOthers();
    if (waiting)
        waitingLabel->setText(
            QStringLiteral("waiting for other programs: %1 s").arg(freeRun.waitedMicros() / 1'000'000));
    waitingLabel->setVisible(waiting);
}

void MemoryPage::showResult(const QString &line)
{
    if (line.isEmpty())
        return;
    resultLabel->setText(line);
    resultLabel->show();
}

} // namespace quellix
