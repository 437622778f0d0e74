/*
 * Starts the program beside this executable and ends without waiting for it, with 1 and a line on
 * standard error on failure.
 */
#include "launcher/Launcher.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Quellix Pro 2"));
    const QString failure = quellix::launchTolvaneBeside(QCoreApplication::applicationFilePath());
    if (failure.isEmpty())
        return 0;
    std::fprintf(stderr, "Tolvrun: %s\n", failure.toLocal8Bit().constData());
    return 1;
}
