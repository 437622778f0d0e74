#include "launcher/Launcher.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Quellix Pro 2"));
    quellix::launchTolvaneBeside(QCoreApplication::applicationFilePath());
    return 0;
}
