// The processor load figure.
#include "monitor/CpuLoad.h"

#include "desktop/HandlerEdge.h"
#include "desktop/Timers.h"
#include "monitor/DisplayUnits.h"
#include "system/CpuSampler.h"

#include <QTimer>

#include <algorithm>

namespace quellix {

CpuLoad::CpuLoad()
{
    checkTimer = samplingTimer(this, "tmrCheckCPU", 1000);
    connect(checkTimer, &QTimer::timeout, this, reportingErrors([this] { onCpuCheckTick(); }));
    runSampling = samplingTimer(this, "", 1000);
    connect(runSampling, &QTimer::timeout, this, reportingErrors([this] { sampleCpu(); }));
}

void CpuLoad::sampleCpu()
{
    try {
        takeCpuSample();
        const qint32 count = processorCount();
        if (count < 1)
            return;
        qint64 sum = 0;
        for (qint32 i = 0; i < count; ++i)
            sum += roundHalfEven(static_cast<long double>(processorLoad(i)) * 100.0L);
        const qint64 load = std::max<qint64>(1, roundHalfEven(static_cast<long double>(sum) / count));
        // The bar keeps its value for a load above 100; the text shows it all the same.
        if (load <= 100)
            bar = static_cast<int>(load);
        if (load != loadInText) {
            loadInText = load;
            text = QString::number(load) + '%';
        }
        emit loadShown(bar);
    } catch (const std::exception &) {
        // A sampler error leaves the last figure on screen.
    }
}

void CpuLoad::onCpuCheckTick()
{
    sampleCpu();
    emit cpuChecked(bar);
}

void CpuLoad::startChecking()
{
    runSampling->stop();
    checkTimer->start();
}

void CpuLoad::sampleThroughRun()
{
    checkTimer->stop();
    runSampling->setInterval(checkTimer->interval());
    runSampling->start();
}

} // namespace quellix
