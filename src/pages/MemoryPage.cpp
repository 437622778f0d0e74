// The Memory tab.
#include "pages/MemoryPage.h"

#include "look/Controls.h"
#include "desktop/HandlerEdge.h"
#include "freeing/FreeRun.h"
#include "freeing/WorkingProgress.h"
#include "monitor/CpuLoad.h"
#include "monitor/MemoryFigures.h"
#include "look/PageLayout.h"
#include "settings/Preferences.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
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

int clampToInt(qint64 value)
{
    return static_cast<int>(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// A bar keeps its value when given one outside 0..100, as the designed bars do.
void setPercentage(QProgressBar *bar, qint64 percent)
{
    if (percent >= 0 && percent <= 100)
        bar->setValue(static_cast<int>(percent));
}

// The result line in the banner's room: cut short with an ellipsis where the window is too
// narrow for it, never widening the window; the whole line is its tooltip.
class ResultLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QRect room = contentsRect();
        painter.drawText(room, int(alignment()), fontMetrics().elidedText(text(), Qt::ElideRight, room.width()));
    }
};

// Which kernel figure a number of the tab shows, and what `free` calls it. Inside a memory
// cgroup with a limit (a container, a systemd slice) the limit caps the memory figures.
enum class Figure { Total, Used, Available, SwapUsed, SwapTotal, Swap, Cpu };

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
    case Figure::Cpu:
        break;
    }
    return QStringLiteral("The share of time the processors were busy since the last sample, from /proc/stat "
                          "(free does not show it; top calls it %Cpu).");
}

} // namespace

MemoryPage::MemoryPage(Preferences &preferences, MemoryFigures &memory, CpuLoad &cpu, FreeRun &freeRun)
    : preferences(preferences)
    , memory(memory)
    , cpu(cpu)
    , freeRun(freeRun)
{
    QVBoxLayout *layout = layOutPage(this, "tab_FreeMemory", {figuresPanel(), targetPanel()});
    layout->setStretch(0, 3);
    layout->setStretch(1, 2);

    showFigures();
    showPageFile();
    showCpuLoad();
    showTarget();
    showResult(freeRun.resultLine());
    // Made while a run works (a silent automatic run, then the window asked for): shown as
    // the run holds it.
    if (freeRun.isRunning())
        runStarted(freeRun.request());

    connect(&memory, &MemoryFigures::figuresChanged, this, &MemoryPage::showFigures);
    connect(&memory, &MemoryFigures::pageFileChanged, this, &MemoryPage::showPageFile);
    connect(&memory, &MemoryFigures::totalCaptionChanged, pnlTotal, &QGroupBox::setTitle);
    connect(&cpu, &CpuLoad::loadShown, this, &MemoryPage::showCpuLoad);
    connect(&preferences, &Preferences::changed, this, [this](Preference which) {
        if (which == Preference::TargetRam)
            showTarget();
    });
    connect(&freeRun, &FreeRun::targetCaptionChanged, this, [this] { pnlFree->setTitle(this->freeRun.targetCaption()); });
    connect(&freeRun, &FreeRun::runStarted, this, &MemoryPage::runStarted);
    connect(&freeRun, &FreeRun::runFinished, this, &MemoryPage::runFinished);
    connect(&freeRun, &FreeRun::passBegun, this, [this](qint32 pass, qint32 passes) {
        pbrWorking->setValue(0);
        lblPass->setText(QStringLiteral("Pass %1 of %2").arg(pass).arg(passes));
    });
    connect(&freeRun, &FreeRun::progressMade, this, [this] { showWorkingProgress(false); });
    connect(&freeRun, &FreeRun::passDone, this, [this] { showWorkingProgress(true); });
    connect(&freeRun, &FreeRun::resultReady, this, &MemoryPage::showResult);

    connect(btnFreeRAM, &QPushButton::clicked, this, atEdge([this] {
                // The page shows the run through the run's signals; a failure goes to the
                // application-wide message, as from any handler.
                this->freeRun.start({this->preferences.targetRam(), this->preferences.attempts(), RunRequest::Origin::Window},
                                    this, atEdge([](const RunOutcome &outcome) { outcome.summary(); }));
            }));
    connect(btn_Abort, &QPushButton::clicked, this, atEdge([this] { this->freeRun.abort(); }));
    connect(tbrTarget, &QSlider::valueChanged, this, atEdge([this](int position) {
                this->preferences.setTargetRam(position);
                // The bar and the trackbar show what the target became, within its range.
                showTarget();
                this->memory.SampleMemory();
            }));
    tbrTarget->installEventFilter(this);
}

QGroupBox *MemoryPage::figuresPanel()
{
    using namespace controls;
    // The designed hints, then the kernel's figure behind each number in the words `free` uses.
    const QString usedHint = QStringLiteral("Displays how much RAM is currently is use.\n") + figureHint(Figure::Used);
    const QString freeHint = QStringLiteral("Displays how RAM is currently free (not used).\n") + figureHint(Figure::Available);
    const QString cpuHint = QStringLiteral("Displays how much load your CPU(s) are taking in real time.\n") + figureHint(Figure::Cpu);
    pnlTotal = panel(this, "pnlTotal", memory.totalCaption());
    pnlTotal->setToolTip(figureHint(Figure::Total));
    lblUsedRAM = label(pnlTotal, "lblUsedRAM", QStringLiteral("0"), usedHint);
    pbrUsedRAM = bar(pnlTotal, "pbrUsedRAM", usedHint);
    lblFreeRAM = label(pnlTotal, "lblFreeRAM", QStringLiteral("0"), freeHint);
    pbrFreeRAM = bar(pnlTotal, "pbrFreeRAM", freeHint);
    lbl_Page = label(pnlTotal, "lbl_Page", QStringLiteral("0"), figureHint(Figure::SwapUsed));
    lbl_Virtual_Memory_Total = label(pnlTotal, "lbl_Virtual_Memory_Total", QStringLiteral("0"), figureHint(Figure::SwapTotal));
    lbl_Virtual_Memory_Total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    pbrVM = bar(pnlTotal, "pbrVM", figureHint(Figure::SwapUsed));
    lbl_Used_CPU = label(pnlTotal, "lbl_Used_CPU", QStringLiteral("0"), cpuHint);
    pbrCPU = bar(pnlTotal, "pbrCPU", cpuHint);

    auto *rows = new QGridLayout(pnlTotal);
    addRow(rows, label(pnlTotal, "", QStringLiteral("Memory now in use:"), usedHint), lblUsedRAM, pbrUsedRAM);
    addRow(rows, label(pnlTotal, "", QStringLiteral("Memory currenty free:"), freeHint), lblFreeRAM, pbrFreeRAM);
    auto *pageBox = new QWidget(pnlTotal);
    auto *page = new QHBoxLayout(pageBox);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(lbl_Page);
    page->addWidget(lbl_Virtual_Memory_Total);
    addRow(rows, label(pnlTotal, "", QStringLiteral("Virtual Memory:"), figureHint(Figure::Swap)), pageBox, pbrVM);
    addRow(rows, label(pnlTotal, "", QStringLiteral("CPU Usage:"), cpuHint), lbl_Used_CPU, pbrCPU);

    auto *bannerRow = new QWidget(pnlTotal);
    auto *bannerPlace = new QGridLayout(bannerRow);
    bannerPlace->setContentsMargins(0, 0, 0, 0);
    pnlFreeing_RAM = label(bannerRow, "pnlFreeing_RAM", QStringLiteral("Quellix is Freeing RAM"));
    QFont large = pnlFreeing_RAM->font();
    large.setPointSize(14);
    large.setBold(true);
    pnlFreeing_RAM->setFont(large);
    pnlFreeing_RAM->setAlignment(Qt::AlignCenter);
    // Its room is kept while it is hidden, so showing it never squeezes the figures.
    QSizePolicy keepRoom = pnlFreeing_RAM->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    pnlFreeing_RAM->setSizePolicy(keepRoom);
    pnlFreeing_RAM->hide();
    lblRunResult = named<ResultLabel>(bannerRow, "lblRunResult");
    lblRunResult->setAlignment(Qt::AlignCenter);
    lblRunResult->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lblRunResult->hide();
    bannerPlace->addWidget(pnlFreeing_RAM, 0, 0);
    bannerPlace->addWidget(lblRunResult, 0, 0);
    addRow(rows, bannerRow, nullptr, nullptr);
    return pnlTotal;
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
    pnlFree = panel(this, "pnlFree", freeRun.targetCaption());
    tbrTarget = trackBar(pnlFree, "tbrTarget", QStringLiteral("Use this trackbar to set how much RAM to try and free."));
    tbrTarget->setTickPosition(QSlider::NoTicks);
    pbrTargetRAM = bar(pnlFree, "pbrTargetRAM", QStringLiteral("Percentage of RAM to free."));
    btnFreeRAM = named<QPushButton>(pnlFree, "btnFreeRAM", QStringLiteral("Free RAM"));
    btnFreeRAM->setToolTip(QStringLiteral("Click here to free up RAM."));
    auto *target = new QGridLayout(pnlFree);
    target->addWidget(tbrTarget, 0, 0);
    target->addWidget(btnFreeRAM, 0, 1, 2, 1);
    target->addWidget(pbrTargetRAM, 1, 0);

    // The progress panel lies over the target area while a run works.
    pnlPass = named<QFrame>(pnlFree, "pnlPass");
    pnlPass->setAutoFillBackground(true);
    JvLabel9 = label(pnlPass, "JvLabel9", QStringLiteral("Attempting to free RAM.  Please wait ..."));
    lblPass = label(pnlPass, "lblPass", QString());
    lblWorking = label(pnlPass, "lblWorking", QStringLiteral("100%"));
    lblWorking->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A label of fixed size changes its text without asking the layouts above it to run again,
    // which would repaint the whole window on every progress update of a run.
    lblWorking->setFixedSize(48, 18);
    pbrWorking = named<QProgressBar>(pnlPass, "pbrWorking");
    pbrWorking->setTextVisible(false);
    pbrWorking->setValue(0);
    btn_Abort = named<QPushButton>(pnlPass, "btn_Abort", QStringLiteral("Abort"));
    btn_Abort->setToolTip(QStringLiteral("Click here to abort RAM freeing."));
    btn_Abort->hide();
    auto *pass = new QGridLayout(pnlPass);
    pass->addWidget(JvLabel9, 0, 0, 1, 2);
    pass->addWidget(lblPass, 1, 0);
    pass->addWidget(lblWorking, 1, 1);
    pass->addWidget(pbrWorking, 2, 0, 1, 2);
    pass->addWidget(btn_Abort, 0, 2, 3, 1);
    pnlPass->hide();
    return pnlFree;
}

bool MemoryPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == tbrTarget && controls::isTrackBarRelease(event))
        // After the slider has taken the release, so the stored target is its final position.
        QTimer::singleShot(0, this, atEdge([this] { preferences.storeTargetRam(); }));
    return QWidget::eventFilter(watched, event);
}

QString MemoryPage::resultShown() const
{
    return lblRunResult->isHidden() ? QString() : lblRunResult->text();
}

void MemoryPage::showFigures()
{
    if (!memory.hasSample())
        return;
    lblUsedRAM->setText(memory.usedText());
    lblFreeRAM->setText(memory.freeText());
    setPercentage(pbrUsedRAM, memory.usedPercent());
    setPercentage(pbrFreeRAM, memory.freePercent());
}

void MemoryPage::showPageFile()
{
    lbl_Virtual_Memory_Total->setText(memory.pageTotalText());
    lbl_Page->setText(memory.pageUsedText());
    setPercentage(pbrVM, memory.pageUsedPercent());
}

void MemoryPage::showCpuLoad()
{
    pbrCPU->setValue(cpu.barValue());
    lbl_Used_CPU->setText(cpu.loadText());
}

void MemoryPage::showTarget()
{
    const int target = preferences.targetRam();
    const QSignalBlocker quiet(tbrTarget);
    tbrTarget->setValue(target);
    pbrTargetRAM->setValue(target);
}

void MemoryPage::runStarted(const RunRequest &request)
{
    lblRunResult->hide();
    // A named clean shows its percentage on the target bar; the trackbar keeps its position.
    if (request.origin == RunRequest::Origin::NamedClean)
        pbrTargetRAM->setValue(request.percentage);
    pbrWorking->setValue(0);
    pnlPass->setGeometry(8, 24, pnlFree->width() - 16, pnlFree->height() - 32);
    pnlPass->show();
    pnlPass->raise();
    lblPass->setText(QStringLiteral("Pass 1 of ") + QString::number(request.passes));
    pbrWorking->setMaximum(clampToInt(2 * freeRun.blockCount()));
    btnFreeRAM->setEnabled(false);
    pnlFreeing_RAM->show();
}

void MemoryPage::runFinished()
{
    // A named clean showed its own percentage on the bar: the caption, the trackbar and the
    // bar agree on the target again.
    showTarget();
    pnlFreeing_RAM->hide();
    pnlPass->hide();
    btnFreeRAM->setEnabled(true);
}

void MemoryPage::showWorkingProgress(bool now)
{
    if (!now && progressClock.isValid() && progressClock.elapsed() < progressPaintMilliseconds)
        return;
    progressClock.restart();
    pbrWorking->setValue(clampToInt(freeRun.position()));
    lblWorking->setText(QString::number(workingPercent(freeRun.position(), pbrWorking->maximum())) + '%');
}

void MemoryPage::showResult(const QString &line)
{
    if (line.isEmpty())
        return;
    lblRunResult->setText(line);
    lblRunResult->setToolTip(line);
    lblRunResult->show();
}

} // namespace quellix
