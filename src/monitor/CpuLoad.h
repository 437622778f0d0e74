#pragma once

#include <QObject>
#include <QString>

class QTimer;

namespace quellix {

// The processor load and the CPU-check timer that samples it once a second (the automatic
// rule works on the same tick).
class CpuLoad : public QObject {
    Q_OBJECT

public:
    CpuLoad();

    void sampleCpu();
    void onCpuCheckTick();
    // What the bar shows: the last load of at most 100 %.
    int barValue() const { return bar; }
    // "37%": the last load, above 100 % too; "0" before the first sample.
    QString loadText() const { return text; }

    // Enabled at the end of the start-up; a run stops it and starts it again at its end.
    void startChecking();
    // While a run works the rule rests, but the figure goes on at the timer's pace: a run may
    // last minutes, and the figure and the graph must not stand still meanwhile.
    void sampleThroughRun();

signals:
    // A sample was taken; `barValue` is what the bar now shows.
    void loadShown(int barValue);
    // A tick of the CPU-check timer is done; the automatic rule works on it.
    void cpuChecked(int barValue);

private:
    QTimer *checkTimer;
    QTimer *runSampling;
    int bar = 1;
    QString text = QStringLiteral("0");
    qint64 loadInText = -1; // the text is made again only when the figure changes
};

} // namespace quellix
