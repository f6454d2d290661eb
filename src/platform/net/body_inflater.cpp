// gzip and deflate bodies through zlib, a piece at a time.
#include "platform/net/body_inflater.h"

#include <zlib.h>

namespace kvo::net {

struct BodyInflater::Stream {
    z_stream z{};
    bool open = false;
    // Only a stream that inflateInit2 accepted is ended, since zlib has nothing to free for one
    // that failed.
    ~Stream()
    {
        if (open)
            inflateEnd(&z);
    }
    bool init(int windowBits)
    {
        // A second init ends the previous zlib state first, so that it is not left allocated.
        if (open)
            inflateEnd(&z);
        z = z_stream{};
        open = inflateInit2(&z, windowBits) == Z_OK;
        return open;
    }
};

std::unique_ptr<BodyInflater> BodyInflater::forEncoding(const QByteArray& contentEncoding, bool* known)
{
    // Trimmed and lowercased, so " GZip " is taken as gzip; known stays true for every case but
    // the last.
    const QByteArray e = contentEncoding.trimmed().toLower();
    *known = true;
    if (e.isEmpty() || e == "identity")
        return nullptr;
    if (e == "gzip" || e == "x-gzip")
        return std::unique_ptr<BodyInflater>(new BodyInflater(false));
    if (e == "deflate")
        return std::unique_ptr<BodyInflater>(new BodyInflater(true));
    *known = false;
    return nullptr;
}

BodyInflater::BodyInflater(bool deflate) : stream_(std::make_unique<Stream>()), deflate_(deflate)
{
}

BodyInflater::~BodyInflater() = default;

BodyInflater::Status BodyInflater::inflate(QByteArrayView chunk, QByteArray& out, qint64 limit)
{
    // An empty chunk returns before the format is chosen, so the check below always sees real
    // bytes.
    if (chunk.isEmpty())
        return Status::Ok;
    if (finished_)
        return Status::Corrupt; // bytes after the end of the compressed stream
    if (!started_) {
        started_ = true;
        // "deflate" is the zlib format, though some servers send the bare deflate stream: the first
        // two bytes tell them apart. gzip is read by its own header.
        int windowBits = 15 + 16;
        if (deflate_) {
            const bool zlibHeader =
                chunk.size() >= 2 && (static_cast<unsigned char>(chunk[0]) & 0x0F) == Z_DEFLATED &&
                ((static_cast<unsigned char>(chunk[0]) << 8) | static_cast<unsigned char>(chunk[1])) % 31 ==
                    0;
            // A zlib header has compression method 8 in the low four bits of its first byte, and
            // its first two bytes, read as one big-endian number, divide by 31. For example 0x78
            // 0x9C gives 30876 = 31 × 996, so 15 is used; otherwise -15 reads the bare stream. A
            // first chunk shorter than two bytes counts as bare.
            windowBits = zlibHeader ? 15 : -15;
        }
        if (!stream_->init(windowBits))
            return Status::Corrupt;
    }
    z_stream& z = stream_->z;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
    z.avail_in = static_cast<uInt>(chunk.size());
    char buffer[64 * 1024];
    while (z.avail_in > 0 && !finished_) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        const int rc = ::inflate(&z, Z_NO_FLUSH);
        // Z_BUF_ERROR only means no progress was possible this round, so it is not treated as
        // corrupt.
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
            return Status::Corrupt;
        const auto produced = static_cast<qsizetype>(sizeof buffer - z.avail_out);
        // The limit is checked before appending, so out never grows past limit, and it keeps what
        // came before.
        if (out.size() + produced > limit)
            return Status::TooLarge;
        out.append(buffer, produced);
        if (rc == Z_STREAM_END)
            finished_ = true;
        else if (rc == Z_BUF_ERROR && produced == 0)
            break;
    }
    // Input left over after the stream's end is trailing data in the same chunk.
    if (finished_ && z.avail_in > 0)
        return Status::Corrupt;
    return Status::Ok;
}

} // namespace kvo::net
