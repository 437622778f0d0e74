#pragma once

#include <QByteArray>
#include <QString>

#include <ostream>

// Failure messages show texts as text.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// A log with one entry, default widths and IEC units, byte for byte as the program writes it.
inline const QByteArray OneEntryLogFile
    = "5,2\r\n"
      "cw 0,172\r\ncw 1,90\r\ncw 2,90\r\ncw 3,82\r\ncw 4,80\r\n"
      "0,0,Date & Time\r\n1,0,Free RAM\r\n2,0,Used RAM\r\n3,0,Target RAM\r\n4,0,RAM Cleared\r\n"
      "0,1,14/03/2009 10:15:02\r\n1,1,612 MiB\r\n2,1,1436 MiB\r\n3,1,1023 MiB\r\n4,1,388 MiB\r\n";
