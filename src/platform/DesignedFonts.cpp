/*
 * Registers the font files that exist with Qt for this application only, and needs the
 * QGuiApplication to be constructed first, as QFontDatabase does.
 */
#include "platform/DesignedFonts.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>

namespace quellix {

void loadDesignedFonts()
{
    for (const char *file : {"tahoma.ttf", "tahomabd.ttf", "ms_sans_serif.ttf"}) {
        const QString path = QStringLiteral("/usr/share/wine/fonts/") + QLatin1String(file);
        if (QFile::exists(path))
            QFontDatabase::addApplicationFont(path);
    }
    QFont::insertSubstitution(QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"));
}

} // namespace quellix
