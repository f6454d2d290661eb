// Bodies a server sends compressed (Content-Encoding gzip or deflate) although the request asked for
// them as they are: undone as they arrive, so that a size limit counts the bytes the document has.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <memory>

namespace kvo::net {

class BodyInflater {
public:
    enum class Status { Ok, TooLarge, Corrupt };

    // The decoder for a Content-Encoding value: nullptr for none or "identity" and for encodings it
    // does not know (`known` false then, unless the value was empty or "identity").
    static std::unique_ptr<BodyInflater> forEncoding(const QByteArray& contentEncoding, bool* known);
    ~BodyInflater();

    // Appends what `chunk` decompresses to onto `out`, stopping once `out` would pass `limit` bytes.
    Status inflate(QByteArrayView chunk, QByteArray& out, qint64 limit);
    // Whether the compressed stream came to its end (a cut one did not).
    bool finished() const { return finished_; }

    BodyInflater(const BodyInflater&) = delete;
    BodyInflater& operator=(const BodyInflater&) = delete;

private:
    explicit BodyInflater(bool deflate);
    struct Stream;
    std::unique_ptr<Stream> stream_;
    bool deflate_;
    bool started_ = false;
    bool finished_ = false;
};

} // namespace kvo::net
