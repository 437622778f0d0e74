// The free run: hold the target share of memory in written blocks, pass after pass, then
// let it go, so the system moves idle pages out of RAM.
#include "app/MainWindow.h"

#include "freeing/WorkingProgress.h"
#include "monitor/ScopeWidget.h"
#include "platform/Dialogs.h"
#include "platform/MemoryBlocks.h"

#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <limits>

namespace quellix {
namespace {

// Progress widgets repaint at screen rate, not once per block.
constexpr qint64 progressPaintMilliseconds = 16;

// Qt's progress bars take 32-bit values, so a larger amount is pinned to the nearest limit instead
// of wrapping: 3000000000 becomes 2147483647.
qint32 clampToInt32(qint64 value)
{
    return static_cast<qint32>(std::clamp<qint64>(value, std::numeric_limits<qint32>::min(),
                                                  std::numeric_limits<qint32>::max()));
}

} // namespace

void TfrmQLmain::processMessages()
{
    // The run works on the window's own thread, so repaints and the Abort click get through only
    // here. Handlers called from here may ask for another run, which the running flag in FreeRun
    // turns away.
    QApplication::processEvents();
}

qint32 TfrmQLmain::passCount() const
{
    return spnAtempts->value();
}

void TfrmQLmain::showWorkingProgress(bool now)
{
    // Without now, a call within 16 ms of the last paint is skipped; workingPosition has moved on
    // all the same, so the next paint catches up.
    if (!now && progressClock.isValid() && progressClock.elapsed() < progressPaintMilliseconds)
        return;
    progressClock.restart();
    pbrWorking->setValue(clampToInt32(workingPosition));
    lblWorking->setText(QString::number(workingPercent(workingPosition, pbrWorking->maximum())) + '%');
}

// Runs the passes to their end before returning, pumping messages between blocks. Failures of the
// log entry are swallowed so that they cannot stop the run, while an exception from a pass is kept
// until the window is usable again and then rethrown.
void TfrmQLmain::FreeRun(qint32 percentage)
{
    // The block list, the progress and the timers belong to one run; a request made while a
    // run pumps messages (a tray item, the automatic rule) is dropped rather than nested.
    if (running)
        return;
    running = true;

    try {
        BeginEntry();
    } catch (const std::exception &) {
    }
    // Kept for the cleared amount, since SampleMemory renews the snapshot after each pass.
    const qint64 freeBefore = snapshot.FreeRAM;
    const qint64 blockCount = AmountForPercent(snapshot.TotalRAM, percentage);
    try {
        SetEntryTarget(blockCount);
    } catch (const std::exception &) {
    }
    // The run pumps messages, so timers left running would fire between blocks.
    tmrUsage->stop();
    tmrCheckCPU->stop();
    tmr_Process->stop();

    workingPosition = 0;
    pbrWorking->setValue(0);
    pnlPass->setGeometry(8, 24, pnlFree->width() - 16, pnlFree->height() - 32);
    pnlPass->show();
    pnlPass->raise();
    lblPass->setText(QStringLiteral("Pass 1 of ") + QString::number(passCount()));
    // Each block counts twice, once obtained and once released: 410 blocks give a maximum of 820.
    pbrWorking->setMaximum(clampToInt32(2 * blockCount));
    pg_RAM->setEnabled(false);
    btnFreeRAM->setEnabled(false);
    pnlFreeing_RAM->show();
    processMessages();

    abortFlag = false;
    qint32 pass = 1;
    // Read once, because a block must be released with the size it was obtained with, even if the
    // units change while messages are pumped.
    const std::size_t blockSize = unitBytes(units);
    std::exception_ptr failure;
    try {
        // passCount is read again before each pass, so changing the spin box during a run changes
        // how many passes are still to come.
        while (pass <= passCount() && !abortFlag) {
            processMessages();
            workingPosition = 0;
            pbrWorking->setValue(0);
            lblPass->setText(QStringLiteral("Pass %1 of %2").arg(pass).arg(passCount()));
            // An abort ends this phase early, but the releasing phase still follows in the same
            // turn and gives back what was obtained.
            obtainingPhase(blockCount, blockSize);
            releasingPhase(blockSize);
            ++pass;
            // Sampled after the release, so the snapshot shows what the pass gained rather than
            // the memory it held.
            SampleMemory();
        }
    } catch (...) {
        failure = std::current_exception();
    }

    pnlFreeing_RAM->hide();
    pnlPass->hide();
    pg_RAM->setEnabled(true);
    btnFreeRAM->setEnabled(true);
    tmrUsage->start();
    tmrCheckCPU->start();
    ApplyProcessSwitch();
    for (void *block : blockList)
        BlockSource::release(block, blockSize);
    blockList.clear();
    // Cleared before the rethrow below; otherwise a failed run would block every later one.
    running = false;
    if (failure)
        std::rethrow_exception(failure);

    // Other programs may have taken more than the run gained, and such a loss is logged as 0: from
    // 3000 to 3400 free gives 400, from 3000 to 2900 gives 0. An aborted run gets here too, a
    // failed one does not.
    const qint32 cleared = std::max<qint32>(0, clampToInt32(snapshot.FreeRAM - freeBefore));
    try {
        CompleteEntry(cleared);
        SaveLogFile();
    } catch (const std::exception &) {
    }
}

void TfrmQLmain::obtainingPhase(qint64 blockCount, std::size_t blockSize)
{
    BlockSource source;
    // Reserves for at most 1048576 pointers, and for none when the count is negative; a longer
    // list still grows through push_back.
    blockList.reserve(static_cast<std::size_t>(std::clamp<qint64>(blockCount, 0, 1 << 20)));
    for (qint64 j = 1; j <= blockCount && !abortFlag; ++j) {
        void *block = source.obtain(blockSize);
        // A block that cannot be obtained ends the phase at once: asking again would only
        // push the system closer to its limit.
        if (!block)
            break;
        blockList.push_back(block);
        ++workingPosition;
        showWorkingProgress(false);
        processMessages();
    }
}

void TfrmQLmain::releasingPhase(std::size_t blockSize)
{
    // abortFlag is deliberately not looked at here: an abort stops the taking of blocks, never
    // their return.
    for (void *block : blockList) {
        processMessages();
        BlockSource::release(block, blockSize);
        ++workingPosition;
        showWorkingProgress(false);
        processMessages();
    }
    blockList.clear();
    // Forced, because the 16 ms limit may have skipped the last steps. After a short obtaining
    // phase the bar stops below its end: 300 of 410 blocks finish at 600 of 820.
    showWorkingProgress(true);
}

void TfrmQLmain::UpdateTargetCaption()
{
    if (tbrTarget->value() > 90)
        tbrTarget->setValue(90);
    else if (tbrTarget->value() < 5)
        tbrTarget->setValue(5);
    // Read after the clamping, so the graph, the title and the amount all use the corrected value;
    // 90 at most also fits the quint8 below.
    const int position = tbrTarget->value();
    scpGraph->setBaseOffset(static_cast<quint8>(position));
    pnlFree->setTitle(QStringLiteral("RAM to free: %1% (%2%3)")
                          .arg(position)
                          .arg(AmountForPercent(snapshot.TotalRAM, position))
                          .arg(unitSuffix(units)));
}

void TfrmQLmain::btnFreeRAMClick()
{
    FreeRun(tbrTarget->value());
}

void TfrmQLmain::btn_AbortClick()
{
    // Only sets the flag; the run sees it before its next block or pass, once the messages pumped
    // there have delivered the click.
    abortFlag = true;
}

void TfrmQLmain::tbrTargetChange()
{
    const int position = tbrTarget->value();
    if (position >= 0 && position <= 100)
        pbrTargetRAM->setValue(position);
    UpdateTargetCaption();
    if (!busy)
        SampleMemory();
}

// The target is stored here and not in tbrTargetChange, so a drag does not store every value it
// passes through.
void TfrmQLmain::tbrTargetMouseUp()
{
    UpdateTargetCaption();
    if (!StoreTargetRam(tbrTarget->value()))
        dialogs().message(this, QStringLiteral("Unable to store automatic RAM level."));
}

void TfrmQLmain::spnAtemptsChange()
{
    lblttempts->setText(spnAtempts->value() == 1 ? QStringLiteral("attempt to free target RAM.")
                                                  : QStringLiteral("attempts to free target RAM."));
    if (!StoreAttempts(spnAtempts->value()))
        dialogs().message(this, QStringLiteral("Unable to attempts to free."));
}

} // namespace quellix
