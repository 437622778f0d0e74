#include "look/DesignedFonts.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>

#include <utility>

namespace quellix {
namespace {

bool fontsWanted = false;

} // namespace

void loadDesignedFonts()
{
    for (const char *file : {"tahoma.ttf", "tahomabd.ttf", "ms_sans_serif.ttf"}) {
        const QString path = QStringLiteral("/usr/share/wine/fonts/") + QLatin1String(file);
        if (QFile::exists(path))
            QFontDatabase::addApplicationFont(path);
    }
    QFont::insertSubstitution(QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"));
}

void loadDesignedFontsWhenNeeded()
{
    fontsWanted = true;
}

void needDesignedFonts()
{
    // The flag is cleared as it is read, so repeated calls load nothing until it is raised again.
    if (std::exchange(fontsWanted, false))
        loadDesignedFonts();
}

} // namespace quellix
