#pragma once

#include "common/BusyFlag.h"

#include <QObject>

class QLabel;
class QProgressBar;
class QTimer;
class QWidget;

namespace quellix {

// The processor load figure on the Memory tab and the CPU-check timer that samples it once a
// second (the automatic rule works on the same tick).
class CpuLoad : public QObject {
    Q_OBJECT

public:
    CpuLoad(QWidget *host, const BusyFlag &busy);

    QLabel *loadLabel() const { return lbl_Used_CPU; }
    QProgressBar *loadBar() const { return pbrCPU; }

    void SampleCPU();
    void onCpuCheckTick();

    // Enabled at the end of the start-up; a run stops it and starts it again at its end.
    void startChecking();
    void pauseChecking();

signals:
    // A sample was taken; `barValue` is what the bar now shows.
    void loadShown(int barValue);
    // A tick of the CPU-check timer is done; the automatic rule works on it.
    void cpuChecked(int barValue);

private:
    const BusyFlag &busy;
    QLabel *lbl_Used_CPU;
    QProgressBar *pbrCPU;
    QTimer *tmrCheckCPU;
    qint64 loadShownInLabel = -1; // the label is set again only when the figure changes
};

} // namespace quellix
