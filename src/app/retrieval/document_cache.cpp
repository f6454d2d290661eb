// Kept copies as files: a short head of "name: value" lines (values percent-encoded, so no header a
// server sent can break a line), an empty line, then the document's bytes exactly as received.
#include "app/retrieval/document_cache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>

namespace kvo::retrieval {

namespace {

const QByteArray kMagic = QByteArrayLiteral("KVO-COPY 1");
// A head is a few hundred bytes; one much longer is not ours.
constexpr qint64 kMaxHeadSize = 64 * 1024;
// Longer codes would make names too long for the file system: they are named by their hash.
constexpr qsizetype kMaxHexCodeBytes = 100;

QByteArray field(const char* name, const QByteArray& value)
{
    return QByteArray(name) + ": " + value.toPercentEncoding() + '\n';
}

bool isPlainHeaderValue(const QByteArray& value)
{
    return std::all_of(value.begin(), value.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u != 0x7F;
    });
}

struct Head {
    KeptCopy copy;
    qint64 size = 0; // bytes before the document
};

// Reads the head of an open copy file; none when it is not a whole, well-formed head.
std::optional<Head> readHead(QFile& file)
{
    if (file.readLine(kMaxHeadSize) != kMagic + '\n')
        return std::nullopt;
    Head head;
    bool hasLength = false;
    bool hasTime = false;
    for (;;) {
        const QByteArray line = file.readLine(kMaxHeadSize);
        if (!line.endsWith('\n') || file.pos() > kMaxHeadSize)
            return std::nullopt;
        if (line == "\n")
            break;
        const qsizetype colon = line.indexOf(": ");
        if (colon <= 0)
            return std::nullopt;
        const QByteArray name = line.left(colon);
        const QByteArray value = QByteArray::fromPercentEncoding(line.mid(colon + 2).chopped(1));
        KeptCopy& c = head.copy;
        if (name == "code") {
            c.rowCode = QString::fromUtf8(value);
        } else if (name == "address") {
            c.address = QString::fromUtf8(value);
        } else if (name == "received") {
            c.received = QDateTime::fromString(QString::fromLatin1(value), Qt::ISODateWithMs);
            hasTime = c.received.isValid();
        } else if (name == "etag") {
            c.etag = value;
        } else if (name == "last-modified") {
            c.lastModified = value;
        } else if (name == "charset") {
            c.charset = value;
        } else if (name == "length") {
            c.length = value.toLongLong(&hasLength);
            hasLength = hasLength && c.length >= 0;
        }
    }
    // Validators go back to the server as they are: one that could break the request line is not ours.
    if (!hasLength || !hasTime || !isPlainHeaderValue(head.copy.etag) ||
        !isPlainHeaderValue(head.copy.lastModified))
        return std::nullopt;
    head.copy.received = head.copy.received.toUTC();
    head.size = file.pos();
    return head;
}

bool sameCopy(const KeptCopy& a, const KeptCopy& b)
{
    return a.rowCode == b.rowCode && a.address == b.address && a.received == b.received && a.etag == b.etag &&
           a.lastModified == b.lastModified && a.charset == b.charset && a.length == b.length;
}

QDateTime localTime(const KeptCopy& copy)
{
    return copy.received.toLocalTime();
}

} // namespace

QString DocumentCache::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/kvo");
}

DocumentCache::DocumentCache(QString folder) : folder_(std::move(folder))
{
}

QString DocumentCache::pathFor(const QString& rowCode) const
{
    // Hex digits only: no separator, dot or case folding of the file system can reach the name.
    const QByteArray code = rowCode.toUtf8();
    const QByteArray name = code.size() <= kMaxHexCodeBytes
                                ? code.toHex()
                                : "h" + QCryptographicHash::hash(code, QCryptographicHash::Sha256).toHex();
    return folder_ + QStringLiteral("/copia-") + QString::fromLatin1(name);
}

std::optional<KeptCopy> DocumentCache::find(const QString& rowCode) const
{
    QFile file(pathFor(rowCode));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<Head> head = readHead(file);
    // Cut short or grown, or another row's copy under a hashed name.
    if (!head || head->copy.rowCode != rowCode || file.size() != head->size + head->copy.length)
        return std::nullopt;
    return head->copy;
}

std::optional<QByteArray> DocumentCache::document(const KeptCopy& copy) const
{
    // Opened again: another run of the program may have replaced the copy meanwhile.
    QFile file(pathFor(copy.rowCode));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<Head> head = readHead(file);
    if (!head || !sameCopy(head->copy, copy) || file.size() != head->size + copy.length)
        return std::nullopt;
    QByteArray bytes = file.read(copy.length);
    if (bytes.size() != copy.length)
        return std::nullopt;
    return bytes;
}

bool DocumentCache::keep(const KeptCopy& copy, const QByteArray& document) const
{
    if (!QDir().mkpath(folder_))
        return false;
    QByteArray head = kMagic + '\n';
    head += field("code", copy.rowCode.toUtf8());
    head += field("address", copy.address.toUtf8());
    head += field("received", copy.received.toUTC().toString(Qt::ISODateWithMs).toLatin1());
    head += field("etag", copy.etag);
    head += field("last-modified", copy.lastModified);
    head += field("charset", copy.charset);
    head += field("length", QByteArray::number(document.size()));
    head += '\n';
    // Written beside and renamed over the old copy: a failure or a crash leaves the old one whole.
    QSaveFile file(pathFor(copy.rowCode));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(head) != head.size() || file.write(document) != document.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void DocumentCache::remove(const QString& rowCode) const
{
    QFile::remove(pathFor(rowCode));
}

net::HttpHeaders validatorsOf(const KeptCopy& copy)
{
    net::HttpHeaders headers;
    if (!copy.etag.isEmpty())
        headers.append({QByteArrayLiteral("If-None-Match"), copy.etag});
    if (!copy.lastModified.isEmpty())
        headers.append({QByteArrayLiteral("If-Modified-Since"), copy.lastModified});
    return headers;
}

QString copyDate(const KeptCopy& copy)
{
    return localTime(copy).toString(QStringLiteral("dd/MM/yyyy"));
}

QString copyTime(const KeptCopy& copy)
{
    return localTime(copy).toString(QStringLiteral("hh:mm"));
}

} // namespace kvo::retrieval
