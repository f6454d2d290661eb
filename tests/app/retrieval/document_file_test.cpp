// The save's file made a piece at a time gives the same bytes, and the same verdict on
// well-formedness, as converting the whole body in memory does: across piece boundaries, for every
// way of choosing the encodings.
#include "app/retrieval/document_file.h"

#include "platform/net/http_client.h"
#include "platform/xml/xml_document.h"
#include "platform/xml/xml_text.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using kvo::retrieval::writeDocumentFile;

namespace {

// The whole body converted at once: its text by the declared charset, else by XML's rules, then
// encoded for the file.
std::optional<QByteArray> inMemory(const QByteArray& body, const QByteArray& charset)
{
    // With a charset, the body is decoded by it first. An empty charset goes straight to the XML
    // rules (byte-order mark, then declaration). When decoding by the charset gives no text, the
    // XML rules are tried next, so a body whose bytes do not fit its charset can still have an
    // expected result.
    std::optional<QString> text = charset.isEmpty() ? std::nullopt : kvo::xml::decodeText(body, charset);
    if (!text)
        text = kvo::xml::decodeXmlBytesExactly(body);
    // Neither way gave text. The first test asserts that every one of its cases has an expected
    // result, so none of them may end here.
    if (!text)
        return std::nullopt;
    return kvo::xml::encodeXmlTextForFile(*text);
}

// Copies the string's 16-bit code units as raw bytes, two per unit, in the host's byte order, with
// no byte-order mark added.
QByteArray utf16le(const QString& text)
{
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

} // namespace

// Each body is written through writeDocumentFile from a QBuffer, committed, read back, and
// compared with the in-memory conversion.
TEST(DocumentFile, PiecesGiveTheBytesOfTheWholeConversion)
{
    // 256 KB is the piece the body is read in: line ends and characters split across it.
    const qsizetype piece = 256 * 1024;
    // The declaration is 44 bytes and "<r>" is 3, so with this filler the bytes after it start at
    // offset piece + 7. The decoding fault is therefore met only in the second piece, after a
    // whole piece has already been converted.
    const QByteArray filler(piece - 40, 'x');
    // "<r>" plus piece - 4 bytes of 'y' is piece - 1 bytes. The CR is therefore the last byte of
    // the first piece and the LF is the first byte of the second.
    const QByteArray crAtBoundary = "<r>" + QByteArray(piece - 4, 'y') + "\r\n</r>";
    // Same arithmetic: 0xC3, the lead byte of the two-byte character, ends the first piece and its
    // continuation byte 0xB1 starts the second.
    const QByteArray charAtBoundary = "<r>" + QByteArray(piece - 4, 'y') + "\xC3\xB1</r>\n";
    const QByteArray latin1Decl = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";
    struct Case {
        const char* name;
        QByteArray body;
        QByteArray charset;
    };
    const Case cases[] = {
        {"mixed line ends, no last one", "<r>\n<a>ñ</a>\r\n<b/>\r<c/>\r\r\n</r>", ""},
        {"ends with a lone CR", "<r/>\r", ""},
        {"CR LF split between pieces", crAtBoundary, ""},
        {"character split between pieces", charAtBoundary, "utf-8"},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF<r>\xC3\xA9</r>", ""},
        {"only a byte-order mark", "\xEF\xBB\xBF", ""},
        {"declared Latin-1, no charset", latin1Decl + "<r>ca\xF1\xF3n</r>", ""},
        {"declared Latin-1 and a character it lacks", latin1Decl + "<r>" + filler + "\xE2\x82\xAC</r>",
         "UTF-8"},
        {"charset that the bytes are not in", latin1Decl + "<r>" + filler + "ca\xF1\xF3n</r>", "UTF-8"},
        {"charset unknown to the system", "<r>\xC3\xA9</r>", "x-desconocido"},
        {"declaration of an unknown encoding", "<?xml version=\"1.0\" encoding=\"x-nada\"?><r/>", "UTF-8"},
        {"UTF-16 with its mark",
         "\xFF\xFE" + utf16le(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<r>€</r>")), ""},
        {"UTF-16 by charset",
         utf16le(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16LE\"?>\n<r>é</r>")), "UTF-16LE"},
        {"not well-formed", "<html><body><p>En mantenimiento<br></p></body></html>", ""},
        {"cut document", "<?xml version=\"1.0\"?>\n<Cube>\n<Cube currency=", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QByteArray> expected = inMemory(c.body, c.charset);
        // The "not well-formed" and "cut document" cases must still convert here. Their defect is
        // judged separately, through `malformed`.
        ASSERT_TRUE(expected.has_value());
        QBuffer raw;
        raw.setData(c.body);
        raw.open(QIODevice::ReadOnly);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("out.xml"));
        kvo::retrieval::DocumentFile file = writeDocumentFile(raw, c.charset, true, target);
        // A missing file comes with a writeFailure text, which the assert prints. The bytes are
        // read back only after commit succeeds.
        ASSERT_TRUE(file.file) << file.writeFailure.toStdString();
        ASSERT_TRUE(file.file->commit());
        QFile written(target);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const QByteArray bytes = written.readAll();
        // Sizes are compared on their own so a mismatch reports both lengths. The byte comparison
        // prints only the first 80 bytes, not a whole piece.
        EXPECT_EQ(bytes.size(), expected->size());
        EXPECT_TRUE(bytes == *expected) << "first bytes: " << bytes.left(80).toStdString();
        // The verdict must match what the XML parser says of the expected bytes. A malformed
        // document is still written, and is only flagged.
        EXPECT_EQ(file.malformed, kvo::xml::XmlDocument::wellFormednessError(*expected));
    }
}

TEST(DocumentFile, ABodyThatIsNoTextIsRefusedWithNothingWritten)
{
    QBuffer raw;
    // The two bytes after "ca" do not form a valid UTF-8 sequence, so the body fits neither the
    // charset nor its own declaration.
    raw.setData("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>ca\xF1\xF3n</r>\n");
    raw.open(QIODevice::ReadOnly);
    QTemporaryDir dir;
    // Whether the charset is given or empty, the declaration makes the encoding UTF-8, and the
    // same message naming it is expected.
    for (const QByteArray& charset : {QByteArray("UTF-8"), QByteArray()}) {
        try {
            writeDocumentFile(raw, charset, false, dir.filePath(QStringLiteral("out.xml")));
            ADD_FAILURE() << "no error";
        } catch (const kvo::net::HttpError& e) {
            EXPECT_EQ(e.message(),
                      QStringLiteral(
                          "El documento recibido no es texto válido en la codificación que declara (UTF-8)"));
        }
        // Hidden entries are listed too, so a leftover temporary file also fails the check. The
        // folder must stay empty after each refusal.
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}
