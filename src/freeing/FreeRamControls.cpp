// The free run: hold the target share of memory in written blocks, pass after pass, then
// let it go, so the system moves idle pages out of RAM.
#include "freeing/FreeRamControls.h"

#include "common/Controls.h"
#include "common/HandlerEdge.h"
#include "freeing/WorkingProgress.h"
#include "log/RunLog.h"
#include "monitor/MemoryReadings.h"
#include "platform/Dialogs.h"
#include "platform/RunCounters.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <limits>

namespace quellix {
namespace {

// Progress widgets repaint at screen rate, not once per block.
constexpr qint64 progressPaintMilliseconds = 16;

qint32 clampToInt32(qint64 value)
{
    return static_cast<qint32>(std::clamp<qint64>(value, std::numeric_limits<qint32>::min(),
                                                  std::numeric_limits<qint32>::max()));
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

} // namespace

FreeRamControls::FreeRamControls(QWidget *host, const BusyFlag &busy, MemoryReadings &memory, RunLog &log,
                                 std::unique_ptr<BlockSupply> blockSupply)
    : busy(busy)
    , memory(memory)
    , log(log)
    , supply(std::move(blockSupply))
    , engine(*supply)
{
    using namespace controls;
    pnlFree = panel(host, "pnlFree", QStringLiteral("Targeted RAM to free: 0%"));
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

    bannerRow = new QWidget(host);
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

    spnAtempts = spinEdit(host, "spnAtempts", 1, 10, 3, QStringLiteral("Sets the amount of attempts Quellix can try and free target RAM."));
    lblttempts = label(host, "lblttempts", QStringLiteral("attempts to free target RAM."));

    connect(btnFreeRAM, &QPushButton::clicked, this, atEdge([this] { onFreeRamClicked(); }));
    connect(btn_Abort, &QPushButton::clicked, this, atEdge([this] { onAbortClicked(); }));
    connect(tbrTarget, &QSlider::valueChanged, this, atEdge([this] { onTargetChanged(); }));
    connect(spnAtempts, &QSpinBox::valueChanged, this, atEdge([this] { onAttemptsChanged(); }));
    tbrTarget->installEventFilter(this);
}

FreeRamControls::~FreeRamControls() = default;

QWidget *FreeRamControls::banner() const
{
    return bannerRow;
}

QString FreeRamControls::resultShown() const
{
    return lblRunResult->isHidden() ? QString() : lblRunResult->text();
}

bool FreeRamControls::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == tbrTarget && controls::isTrackBarRelease(event))
        // After the slider has taken the release, so the stored target is its final position.
        QTimer::singleShot(0, this, atEdge([this] { onTargetReleased(); }));
    return QObject::eventFilter(watched, event);
}

void FreeRamControls::applyTarget(const SettingsRecord &record)
{
    tbrTarget->setValue(record.targetRam);
}

void FreeRamControls::applyAttempts(const SettingsRecord &record)
{
    spnAtempts->setValue(record.attempts);
}

void FreeRamControls::setTarget(int percentage)
{
    tbrTarget->setValue(percentage);
}

bool FreeRamControls::setAttempts(int passes)
{
    attemptsStoreFailed = false;
    spnAtempts->setValue(passes);
    return !attemptsStoreFailed;
}

void FreeRamControls::showTargetPercentage(int percentage)
{
    pbrTargetRAM->setValue(percentage);
}

QString FreeRamControls::amountText(qint64 amount) const
{
    return QString::number(amount) + unitSuffix(memory.displayUnits());
}

void FreeRamControls::processMessages()
{
    QApplication::processEvents();
}

void FreeRamControls::passStarting(qint32 pass, qint32 passes)
{
    workingPosition = 0;
    pbrWorking->setValue(0);
    lblPass->setText(QStringLiteral("Pass %1 of %2").arg(pass).arg(passes));
}

void FreeRamControls::progressed(qint64 position)
{
    workingPosition = position;
    showWorkingProgress(false);
}

void FreeRamControls::passEnded()
{
    showWorkingProgress(true);
    memory.SampleMemory();
}

void FreeRamControls::showWorkingProgress(bool now)
{
    if (!now && progressClock.isValid() && progressClock.elapsed() < progressPaintMilliseconds)
        return;
    progressClock.restart();
    pbrWorking->setValue(clampToInt32(workingPosition));
    lblWorking->setText(QString::number(workingPercent(workingPosition, pbrWorking->maximum())) + '%');
}

// The window as a run holds it: timers stopped, pages and button disabled, progress shown,
// further requests refused. Given back exactly once, however the run ends. Only while it is
// held does the run handle messages, so only then can another request arrive.
class FreeRamControls::RunDisplay {
public:
    RunDisplay(FreeRamControls &controls, qint32 percentage, qint64 blockCount, qint32 passes)
        : c(controls)
    {
        c.running = true;
        // The caption tells what this run frees, which need not be the trackbar's target.
        c.showTargetCaption(percentage, blockCount);
        c.lblRunResult->hide();
        emit c.runStarted();
        c.workingPosition = 0;
        c.pbrWorking->setValue(0);
        c.pnlPass->setGeometry(8, 24, c.pnlFree->width() - 16, c.pnlFree->height() - 32);
        c.pnlPass->show();
        c.pnlPass->raise();
        c.lblPass->setText(QStringLiteral("Pass 1 of ") + QString::number(passes));
        c.pbrWorking->setMaximum(clampToInt32(2 * blockCount));
        c.btnFreeRAM->setEnabled(false);
        c.pnlFreeing_RAM->show();
    }

    ~RunDisplay()
    {
        c.pnlFreeing_RAM->hide();
        c.pnlPass->hide();
        c.btnFreeRAM->setEnabled(true);
        c.running = false;
        c.showTargetCaption(c.tbrTarget->value(),
                            AmountForPercent(c.memory.memorySnapshot().TotalRAM, c.tbrTarget->value()));
        emit c.runFinished();
    }

    RunDisplay(const RunDisplay &) = delete;
    RunDisplay &operator=(const RunDisplay &) = delete;

private:
    FreeRamControls &c;
};

void FreeRamControls::showPassesUnstored(int passes)
{
    const QScopedValueRollback notStored(showingRunPasses, true);
    spnAtempts->setValue(passes);
}

FreeRamControls::PassesShown::PassesShown(FreeRamControls &controls, qint32 passes)
    : c(controls)
    , userPasses(controls.spnAtempts->value())
{
    c.showPassesUnstored(passes);
}

FreeRamControls::PassesShown::~PassesShown()
{
    c.showPassesUnstored(userPasses);
}

RunSummary FreeRamControls::FreeRun(qint32 percentage)
{
    return FreeRunInPasses(percentage, spnAtempts->value());
}

RunSummary FreeRamControls::FreeRunInPasses(qint32 percentage, qint32 passes)
{
    // The blocks, the progress and the timers belong to one run; a request made while a run
    // processes messages (a tray item, the automatic rule) is dropped rather than nested.
    if (running)
        return {};
    // A run asked for from the tray before the first tick has no figures yet to log.
    if (!memory.hasSample())
        memory.SampleMemory();
    try {
        log.BeginEntry(memory.freeText(), memory.usedText());
    } catch (const std::exception &) {
    }
    const qint64 freeBefore = memory.memorySnapshot().FreeRAM;
    const qint64 blockCount = AmountForPercent(memory.memorySnapshot().TotalRAM, percentage);
    RunSummary summary;
    summary.ran = true;
    summary.target = amountText(blockCount);
    try {
        log.SetEntryTarget(summary.target);
    } catch (const std::exception &) {
    }
    // The pass count is the run's own: nothing that happens while it works can change it.
    summary.passes = passes;
    std::exception_ptr failure;
    const KernelReading before = readKernelReading();
    {
        const RunDisplay display(*this, percentage, blockCount, summary.passes);
        try {
            processMessages();
            engine.run(blockCount, static_cast<std::size_t>(unitBytes(memory.displayUnits())), summary.passes, *this);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    summary.account = accountOfRun(before, readKernelReading());

    const qint32 cleared = std::max<qint32>(0, clampToInt32(memory.memorySnapshot().FreeRAM - freeBefore));
    summary.cleared = amountText(cleared);
    try {
        log.CompleteEntry(summary.cleared);
        summary.entrySaved = log.SaveLogFile();
    } catch (const std::exception &) {
    }
    summary.resultLine = runResultLine(summary.cleared, summary.account, memory.displayUnits());
    lblRunResult->setText(summary.resultLine);
    lblRunResult->setToolTip(summary.resultLine);
    lblRunResult->show();
    return summary;
}

void FreeRamControls::UpdateTargetCaption()
{
    if (tbrTarget->value() > 90)
        tbrTarget->setValue(90);
    else if (tbrTarget->value() < 5)
        tbrTarget->setValue(5);
    const int position = tbrTarget->value();
    emit targetChanged(position);
    // A run's own caption stays until it ends.
    if (!running)
        showTargetCaption(position, AmountForPercent(memory.memorySnapshot().TotalRAM, position));
}

void FreeRamControls::showTargetCaption(qint32 percentage, qint64 amount)
{
    pnlFree->setTitle(QStringLiteral("RAM to free: %1% (%2)").arg(percentage).arg(amountText(amount)));
}

void FreeRamControls::onFreeRamClicked()
{
    FreeRun(tbrTarget->value());
}

void FreeRamControls::onAbortClicked()
{
    engine.requestAbort();
}

void FreeRamControls::endRunNow()
{
    engine.requestEnd();
}

void FreeRamControls::onTargetChanged()
{
    const int position = tbrTarget->value();
    if (position >= 0 && position <= 100)
        pbrTargetRAM->setValue(position);
    UpdateTargetCaption();
    if (!busy.isSet())
        memory.SampleMemory();
}

void FreeRamControls::onTargetReleased()
{
    UpdateTargetCaption();
    if (!StoreTargetRam(tbrTarget->value()))
        dialogs().message(tbrTarget->window(), QStringLiteral("Unable to store automatic RAM level."));
}

void FreeRamControls::onAttemptsChanged()
{
    lblttempts->setText(spnAtempts->value() == 1 ? QStringLiteral("attempt to free target RAM.")
                                                  : QStringLiteral("attempts to free target RAM."));
    attemptsStoreFailed = !showingRunPasses && !StoreAttempts(spnAtempts->value());
    if (attemptsStoreFailed)
        dialogs().message(spnAtempts->window(), QStringLiteral("Unable to attempts to free."));
}

} // namespace quellix
