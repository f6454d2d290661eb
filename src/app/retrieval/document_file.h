// The file a save writes from a received document, made a piece at a time so that a document of
// hundreds of megabytes never sits in memory whole: its text decoded, its lines ended with CR LF,
// in the encoding it declares, and, for an XML row, checked for well-formedness on the way.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QSaveFile>
#include <QString>
#include <memory>
#include <optional>

namespace kvo::retrieval {

// The bytes of the file for a received document, read from `raw` (the body as it came) a piece at
// a time. The text is decoded by `charset` when it names one and the body is valid in it, else by
// XML's own rules (byte-order mark, declaration, UTF-8); a leading byte-order mark is dropped; every
// line ends with CR LF, the last one too; the bytes are in the encoding the text declares, or in
// UTF-8 when it declares none or one that cannot hold every character (the declaration then saying
// UTF-8 when the system knows the encoding it named).
class DocumentFileText {
public:
    enum class Failure { None, Decoding, Encoding, Reading };
    enum class Output { Declared, Utf8, Utf8Declared };

    // Reads `raw` from its start; `decodeFrom` names the encoding the body is read in and `skip`
    // how many bytes of byte-order mark go before it.
    DocumentFileText(QIODevice& raw, const QByteArray& decodeFrom, qint64 skip, Output output);
    ~DocumentFileText();
    DocumentFileText(const DocumentFileText&) = delete;
    DocumentFileText& operator=(const DocumentFileText&) = delete;

    // The next bytes of the file; empty at its end or at a failure.
    QByteArray next();
    Failure failure() const { return failure_; }
    // The encoding the text declares, once its head has gone by.
    const QByteArray& declared() const { return declared_; }

private:
    class Converter;
    void take(QByteArray utf8, bool last, QByteArray& out);
    void put(const QByteArray& text, bool last, QByteArray& out);

    QIODevice& raw_;
    std::unique_ptr<Converter> decoder_;
    std::unique_ptr<Converter> encoder_;
    Output output_;
    QByteArray start_; // the text's first bytes until a byte-order mark is ruled out
    bool started_ = false;
    bool afterCr_ = false;
    bool anyText_ = false;
    bool lastWasBreak_ = false;
    QByteArray head_; // the text's head until its declaration is known
    bool headDone_ = false;
    QByteArray declared_;
    Failure failure_ = Failure::None;
    bool finished_ = false;
};

// A save's file, written beside the target and not yet put in its place.
struct DocumentFile {
    // Written and ready to commit; empty when it could not be written.
    std::unique_ptr<QSaveFile> file;
    // The system's reason when the file could not be written.
    QString writeFailure;
    // Why the document is no well-formed XML, when it was to be checked and is not.
    std::optional<QString> malformed;
};

// Writes everything, asking again after a short write: that is what brings the system's reason
// (a full disk takes part of a write and refuses the rest).
bool writeAll(QIODevice& device, QByteArrayView bytes);

// Writes the file for the body in `raw` (read from its start) beside `target`. Throws net::HttpError
// when the body is no valid text in the encoding it declares.
DocumentFile writeDocumentFile(QIODevice& raw, const QByteArray& charset, bool checkXml,
                               const QString& target);

} // namespace kvo::retrieval
