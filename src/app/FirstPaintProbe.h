#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

namespace quellix {

class SingleInstance;

// For the start-up benchmarks: how long the window takes from a request to come forward until
// it has been painted. Active only when QUELLIX_BENCH_PAINT_LOG names a file; on the first
// request it starts a clock and, once the top-level window frmQLmain has been shown and its
// first paint done, writes "shown <ms> painted <ms>" there and stops watching.
class FirstPaintProbe : public QObject {
    Q_OBJECT

public:
    // Watches `instance`'s requests when the variable is set; nothing otherwise.
    static void installFromEnvironment(SingleInstance &instance);

    explicit FirstPaintProbe(const QString &logPath, QObject *parent = nullptr);
    ~FirstPaintProbe() override;

    void requestReceived();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void paintDone();

    QString logFilePath;
    QElapsedTimer sinceRequest;
    qint64 shownNs = -1;
    bool paintSeen = false;
};

} // namespace quellix
