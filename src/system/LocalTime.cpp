#include "system/LocalTime.h"

#include <clocale>
#include <ctime>
#include <cwchar>
#include <iterator>
#include <mutex>

namespace quellix {

namespace {

// Only the time category follows the user's locale; numbers keep the "C" rules.
void useUserTimeLocale()
{
    static std::once_flag once;
    std::call_once(once, [] { std::setlocale(LC_TIME, ""); });
}

std::tm toTm(const QDateTime &local)
{
    const QDate date = local.date();
    const QTime time = local.time();
    std::tm tm{};
    tm.tm_year = date.year() - 1900;
    tm.tm_mon = date.month() - 1;
    tm.tm_mday = date.day();
    tm.tm_wday = date.dayOfWeek() % 7;
    tm.tm_yday = date.dayOfYear() - 1;
    tm.tm_hour = time.hour();
    tm.tm_min = time.minute();
    tm.tm_sec = time.second();
    tm.tm_isdst = -1;
    return tm;
}

// wcsftime gives wide characters whatever the locale's byte encoding is. A format may hold
// control characters (a tab, a line break): they become blanks, so that the text is one line
// that reads back from the log file as it went in.
QString format(const wchar_t *pattern, const std::tm &tm)
{
    wchar_t buffer[256];
    const std::size_t length = std::wcsftime(buffer, std::size(buffer), pattern, &tm);
    QString text = QString::fromWCharArray(buffer, qsizetype(length));
    for (QChar &c : text) {
        if (c.category() == QChar::Other_Control)
            c = u' ';
    }
    return text;
}

} // namespace

QString shortDateLongTime(const QDateTime &local)
{
    return dateTimeText(local, L"%x", L"%X");
}

QString dateTimeText(const QDateTime &local, const wchar_t *dateFormat, const wchar_t *timeFormat)
{
    useUserTimeLocale();
    const std::tm tm = toTm(local);
    QString text = format(dateFormat, tm);
    const QTime time = local.time();
    if (time.hour() != 0 || time.minute() != 0 || time.second() != 0)
        text += u' ' + format(timeFormat, tm);
    return text;
}

} // namespace quellix
