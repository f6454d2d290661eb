// The save's file, a piece at a time: iconv in both directions, kept open across pieces so that a
// character split between two pieces converts as if it had come whole.
#include "app/retrieval/document_file.h"

#include "platform/net/http_client.h"
#include "platform/xml/iconv_handle.h"
#include "platform/xml/xml_document.h"
#include "platform/xml/xml_text.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <iconv.h>

namespace kvo::retrieval {

namespace {

// What the body is read in a piece at a time; the text's head that is enough to find its declaration
// (it is looked for in the first 512 characters).
constexpr qint64 kPiece = qint64{256} << 10;
constexpr qsizetype kHead = 2048;

// The length of the part of `bytes` that ends on a whole UTF-8 character.
qsizetype wholeCharacters(const QByteArray& bytes)
{
    const qsizetype n = bytes.size();
    qsizetype lead = n - 1;
    while (lead >= 0 && lead > n - 4 && (static_cast<unsigned char>(bytes[lead]) & 0xC0) == 0x80)
        --lead;
    if (lead < 0)
        return n;
    const auto c = static_cast<unsigned char>(bytes[lead]);
    const qsizetype length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    return lead + length <= n ? n : lead;
}

// The encoding XML's rules choose for a body and the bytes of byte-order mark to pass over, from
// its first bytes (the rules look no further).
std::pair<QByteArray, qint64> xmlRulesDecoding(QIODevice& raw)
{
    raw.seek(0);
    const QByteArray head = raw.read(512);
    QByteArray encoding;
    xml::decodeXmlBytesExactly(head, &encoding);
    const bool mark = (encoding == "UTF-16LE" && head.startsWith("\xFF\xFE")) ||
                      (encoding == "UTF-16BE" && head.startsWith("\xFE\xFF"));
    return {encoding, mark ? 2 : 0};
}

// Hands the file's bytes to the well-formedness check, each piece going to the file as it passes.
class PassingDevice final : public QIODevice {
public:
    PassingDevice(DocumentFileText& text, std::function<void(const QByteArray&)> write)
        : text_(text), write_(std::move(write))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        while (pos_ == piece_.size()) {
            piece_ = text_.next();
            pos_ = 0;
            if (piece_.isEmpty())
                return 0;
            write_(piece_);
        }
        const qint64 n = std::min<qint64>(maxSize, piece_.size() - pos_);
        std::memcpy(data, piece_.constData() + pos_, static_cast<std::size_t>(n));
        pos_ += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    DocumentFileText& text_;
    std::function<void(const QByteArray&)> write_;
    QByteArray piece_;
    qsizetype pos_ = 0;
};

} // namespace

class DocumentFileText::Converter : public xml::IconvHandle {
public:
    using IconvHandle::IconvHandle;

    // Appends the conversion of `in` to `out`. A sequence cut at the end of a piece waits for the
    // next one; at the last piece it is a fault. False on an invalid or unrepresentable character,
    // and on one iconv could only approximate: that is a loss too.
    bool convert(QByteArrayView in, bool last, QByteArray& out)
    {
        QByteArray input = held_ + in.toByteArray();
        held_.clear();
        char* src = input.data();
        std::size_t left = static_cast<std::size_t>(input.size());
        while (left > 0) {
            const qsizetype start = out.size();
            out.resize(start + static_cast<qsizetype>(left) * 4 + 16);
            char* dst = out.data() + start;
            std::size_t room = static_cast<std::size_t>(out.size() - start);
            const std::size_t r = iconv(get(), &src, &left, &dst, &room);
            out.resize(out.size() - static_cast<qsizetype>(room));
            if (r != static_cast<std::size_t>(-1)) {
                if (r > 0)
                    return false;
                continue;
            }
            if (errno == E2BIG)
                continue;
            if (errno == EINVAL) {
                held_ = QByteArray(src, static_cast<qsizetype>(left));
                break;
            }
            return false;
        }
        if (!last)
            return true;
        if (!held_.isEmpty())
            return false;
        // A stateful encoding returns to its initial state at the end.
        const qsizetype start = out.size();
        out.resize(start + 64);
        char* dst = out.data() + start;
        std::size_t room = 64;
        const std::size_t r = iconv(get(), nullptr, nullptr, &dst, &room);
        out.resize(out.size() - static_cast<qsizetype>(room));
        return r != static_cast<std::size_t>(-1);
    }

private:
    QByteArray held_;
};

DocumentFileText::DocumentFileText(QIODevice& raw, const QByteArray& decodeFrom, qint64 skip, Output output)
    : raw_(raw), decoder_(std::make_unique<Converter>("UTF-8", decodeFrom.constData())), output_(output)
{
    if (!decoder_->ok() || !raw_.seek(skip)) {
        failure_ = decoder_->ok() ? Failure::Reading : Failure::Decoding;
        finished_ = true;
    }
}

DocumentFileText::~DocumentFileText() = default;

QByteArray DocumentFileText::next()
{
    QByteArray out;
    QByteArray piece(kPiece, Qt::Uninitialized);
    while (out.isEmpty() && !finished_) {
        const qint64 n = raw_.read(piece.data(), kPiece);
        if (n < 0) {
            failure_ = Failure::Reading;
            break;
        }
        const bool last = n == 0;
        QByteArray utf8;
        if (!decoder_->convert(QByteArrayView(piece.constData(), n), last, utf8)) {
            failure_ = Failure::Decoding;
            break;
        }
        take(std::move(utf8), last, out);
        if (failure_ != Failure::None)
            break;
        finished_ = last;
    }
    if (failure_ != Failure::None) {
        finished_ = true;
        return {};
    }
    return out;
}

void DocumentFileText::take(QByteArray utf8, bool last, QByteArray& out)
{
    if (!started_) {
        start_ += utf8;
        if (start_.size() < 3 && !last)
            return;
        started_ = true;
        if (start_.startsWith("\xEF\xBB\xBF"))
            start_.remove(0, 3);
        utf8 = std::move(start_);
        start_.clear();
    }
    // Every line end (CR LF, a lone LF, a lone CR) becomes CR LF; a CR at the end of one piece
    // and an LF at the start of the next are one line end.
    QByteArray text;
    text.reserve(utf8.size() + utf8.size() / 16 + 2);
    const char* p = utf8.constData();
    const char* const end = p + utf8.size();
    while (p < end) {
        if (afterCr_ && *p == '\n') {
            afterCr_ = false;
            ++p;
            continue;
        }
        afterCr_ = false;
        const char* q = p;
        while (q < end && *q != '\r' && *q != '\n')
            ++q;
        text.append(p, q - p);
        if (q == end)
            break;
        text.append("\r\n", 2);
        afterCr_ = *q == '\r';
        p = q + 1;
    }
    if (!utf8.isEmpty()) {
        anyText_ = true;
        lastWasBreak_ = utf8.back() == '\r' || utf8.back() == '\n';
    }
    if (last && anyText_ && !lastWasBreak_)
        text.append("\r\n", 2);
    put(text, last, out);
}

void DocumentFileText::put(const QByteArray& text, bool last, QByteArray& out)
{
    QByteArray head;
    if (!headDone_) {
        head_ += text;
        if (head_.size() < kHead && !last)
            return;
        headDone_ = true;
        head = std::move(head_);
        head_.clear();
        declared_ = xml::declaredEncoding(QString::fromUtf8(head));
        if (!declared_.isEmpty() && output_ == Output::Declared) {
            encoder_ = std::make_unique<Converter>(declared_.constData(), "UTF-8");
            if (!encoder_->ok()) {
                failure_ = Failure::Encoding;
                return;
            }
        } else if (!declared_.isEmpty() && output_ == Output::Utf8Declared) {
            const qsizetype whole = wholeCharacters(head);
            QString start = QString::fromUtf8(head.constData(), whole);
            xml::declareUtf8(start);
            head = start.toUtf8() + head.mid(whole);
        }
    }
    const QByteArray& bytes = headDone_ && !head.isNull() ? head : text;
    if (!encoder_)
        out += bytes;
    else if (!encoder_->convert(bytes, last, out))
        failure_ = Failure::Encoding;
}

bool writeAll(QIODevice& device, QByteArrayView bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = device.write(bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

DocumentFile writeDocumentFile(QIODevice& raw, const QByteArray& charset, bool checkXml,
                               const QString& target)
{
    bool byRules = charset.isEmpty();
    QByteArray decodeFrom = charset;
    qint64 skip = 0;
    if (byRules)
        std::tie(decodeFrom, skip) = xmlRulesDecoding(raw);
    auto output = DocumentFileText::Output::Declared;
    // What decides the encodings holds for the whole text (it is valid in its charset, every character
    // has a code in the declared encoding): found untrue part way, the file starts over.
    for (;;) {
        DocumentFile result;
        result.file = std::make_unique<QSaveFile>(target);
        if (!result.file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            result.writeFailure = result.file->errorString();
            result.file.reset();
        }
        // After a failed write the rest is still read, so that a document that is no text is
        // reported as such first, as a fetch would report it.
        auto write = [&result](const QByteArray& bytes) {
            if (!result.file || writeAll(*result.file, bytes))
                return;
            result.writeFailure = result.file->errorString();
            result.file->cancelWriting();
            result.file.reset();
        };
        DocumentFileText text(raw, decodeFrom, skip, output);
        if (checkXml) {
            PassingDevice passing(text, write);
            result.malformed = xml::XmlDocument::wellFormednessError(passing, raw.size());
        }
        for (QByteArray piece = text.next(); !piece.isEmpty(); piece = text.next())
            write(piece);
        switch (text.failure()) {
        case DocumentFileText::Failure::None: return result;
        case DocumentFileText::Failure::Decoding:
            if (byRules)
                throw net::HttpError(
                    QStringLiteral(
                        "El documento recibido no es texto válido en la codificación que declara (%1)")
                        .arg(QString::fromLatin1(charset.isEmpty() ? decodeFrom : charset)));
            byRules = true;
            std::tie(decodeFrom, skip) = xmlRulesDecoding(raw);
            output = DocumentFileText::Output::Declared;
            break;
        case DocumentFileText::Failure::Encoding:
            output = xml::isKnownEncoding(text.declared()) ? DocumentFileText::Output::Utf8Declared
                                                           : DocumentFileText::Output::Utf8;
            break;
        case DocumentFileText::Failure::Reading:
            result.writeFailure = raw.errorString();
            result.file.reset();
            return result;
        }
    }
}

} // namespace kvo::retrieval
