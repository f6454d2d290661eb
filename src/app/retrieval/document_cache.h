// The last good copy of each catalog row's downloaded document, kept in the user's cache folder so
// that a fetch can ask the server whether it changed and still show something without a connection.
#pragma once

#include "platform/net/http_client.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace kvo::retrieval {

// What is known of a kept copy without reading its document.
struct KeptCopy {
    QString rowCode;
    QString address;
    QDateTime received; // when the document arrived, in UTC
    QByteArray etag;
    QByteArray lastModified;
    QByteArray charset; // the charset the response declared, empty when none
    qint64 length = 0;  // of the document's bytes
};

// One file per row code in a folder. Each file is written whole or not at all, and one that cannot be
// read back exactly (cut short, changed, another row's) counts as no copy.
class DocumentCache {
public:
    // $XDG_CACHE_HOME/kvo (~/.cache/kvo by default), as the environment says at this moment.
    static QString defaultFolder();

    explicit DocumentCache(QString folder = defaultFolder());

    const QString& folder() const { return folder_; }
    // The file of a row's copy. The code is typed by users, so it never forms the name as it is.
    QString pathFor(const QString& rowCode) const;

    // The row's copy, or none when absent or unreadable.
    std::optional<KeptCopy> find(const QString& rowCode) const;
    // The document's bytes of a copy that find() gave; none when the file no longer holds that copy.
    std::optional<QByteArray> document(const KeptCopy& copy) const;
    // Replaces the row's copy; false when it could not be written (the previous copy is then left).
    bool keep(const KeptCopy& copy, const QByteArray& document) const;
    void remove(const QString& rowCode) const;

private:
    QString folder_;
};

// The request headers that ask the server to answer 304 when the copy is still current.
net::HttpHeaders validatorsOf(const KeptCopy& copy);

// The moment a copy arrived as the user reads it: local time, "dd/mm/aaaa hh:mm".
QString copyDate(const KeptCopy& copy);
QString copyTime(const KeptCopy& copy);

} // namespace kvo::retrieval
