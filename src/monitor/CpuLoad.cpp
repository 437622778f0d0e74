// The processor load figure on the Memory tab.
#include "monitor/CpuLoad.h"

#include "common/Controls.h"
#include "common/HandlerEdge.h"
#include "common/Timers.h"
#include "monitor/DisplayUnits.h"
#include "platform/CpuSampler.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <algorithm>

namespace quellix {

CpuLoad::CpuLoad(QWidget *host, const BusyFlag &busy)
    : busy(busy)
{
    lbl_Used_CPU = controls::label(host, "lbl_Used_CPU", QStringLiteral("0"));
    pbrCPU = controls::bar(host, "pbrCPU", QStringLiteral("Displays how much load your CPU(s) are taking in real time."));
    tmrCheckCPU = samplingTimer(this, "tmrCheckCPU", 1000);
    connect(tmrCheckCPU, &QTimer::timeout, this, atEdge([this] { onCpuCheckTick(); }));
}

void CpuLoad::SampleCPU()
{
    try {
        TakeCpuSample();
        const qint32 count = ProcessorCount();
        if (count < 1)
            return;
        qint64 sum = 0;
        for (qint32 i = 0; i < count; ++i)
            sum += roundHalfEven(static_cast<long double>(ProcessorLoad(i)) * 100.0L);
        const qint64 load = std::max<qint64>(1, roundHalfEven(static_cast<long double>(sum) / count));
        // The bar keeps its value for a load above 100; the label shows it all the same.
        if (load <= 100)
            pbrCPU->setValue(static_cast<int>(load));
        if (load != loadShownInLabel) {
            loadShownInLabel = load;
            lbl_Used_CPU->setText(QString::number(load) + '%');
        }
        emit loadShown(pbrCPU->value());
    } catch (const std::exception &) {
        // A sampler error leaves the last figure on screen.
    }
}

void CpuLoad::onCpuCheckTick()
{
    if (busy.isSet())
        return;
    SampleCPU();
    emit cpuChecked(pbrCPU->value());
}

void CpuLoad::startChecking()
{
    tmrCheckCPU->start();
}

void CpuLoad::pauseChecking()
{
    tmrCheckCPU->stop();
}

} // namespace quellix
