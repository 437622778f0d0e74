#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdio>

// The figure alone in <QUELLIX_BENCH_RESULTS>/<key>.txt, when that folder is named, for the goal
// table of scripts/bench.sh.
inline void writeResult(const char *key, double value)
{
    const QString folder = qEnvironmentVariable("QUELLIX_BENCH_RESULTS");
    if (folder.isEmpty())
        return;
    const QByteArray text = QByteArray::number(value, 'f', 3) + '\n';
    QFile file(folder + '/' + QLatin1String(key) + QStringLiteral(".txt"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size() || !file.flush())
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(file.fileName()), qPrintable(file.errorString()));
}
