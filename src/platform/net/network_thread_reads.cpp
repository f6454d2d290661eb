// The per-thread read counts of /proc/self/task/<id>/io, summed over the threads Qt names after its
// network access manager.
#include "platform/net/network_thread_reads.h"

#include <QDir>
#include <QFile>

namespace kvo::net {

namespace {

// The system keeps the first 15 bytes of a thread's name: "QNetworkAccessManager thread".
constexpr char kThreadName[] = "QNetworkAccessM";

QByteArray readSmallFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(4096) : QByteArray();
}

} // namespace

std::optional<qint64> networkThreadReads()
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    if (!tasks.exists())
        return std::nullopt;
    qint64 total = 0;
    bool any = false;
    for (const QString& id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString dir = tasks.filePath(id);
        if (!readSmallFile(dir + QStringLiteral("/comm")).startsWith(kThreadName))
            continue;
        for (const QByteArray& line : readSmallFile(dir + QStringLiteral("/io")).split('\n')) {
            if (!line.startsWith("rchar:"))
                continue;
            bool ok = false;
            const qint64 n = line.mid(6).trimmed().toLongLong(&ok);
            if (ok) {
                total += n;
                any = true;
            }
        }
    }
    if (!any)
        return std::nullopt;
    return total;
}

} // namespace kvo::net
