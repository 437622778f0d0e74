// The processor load figure on the Memory tab.
#include "app/MainWindow.h"

#include "platform/CpuSampler.h"

#include <QLabel>
#include <QProgressBar>

namespace quellix {

void TfrmQLmain::SampleCPU()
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
        lbl_Used_CPU->setText(QString::number(load) + '%');
    } catch (const std::exception &) {
        // A sampler error leaves the last figure on screen.
    }
}

void TfrmQLmain::tmrCheckCPUTimer()
{
    if (busy)
        return;
    SampleCPU();
}

} // namespace quellix
