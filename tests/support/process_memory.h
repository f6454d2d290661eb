// The process's peak resident memory (VmHWM), for the figures tests and benches print.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>

namespace kvo::test {

// In kB; -1 where the system does not tell.
inline long peakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace kvo::test
