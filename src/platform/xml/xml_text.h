// Text encodings of XML documents: decoding a body by a named charset or by XML's own rules, and
// encoding a document's text so that it reads back as the same document.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace kvo::xml {

// Whether the system can convert from and to the named encoding.
bool isKnownEncoding(const QByteArray& name);

// The bytes decoded from the named encoding; nothing when the name is unknown or the bytes are not
// valid in it. A leading byte-order mark is not part of the text.
std::optional<QString> decodeText(const QByteArray& bytes, const QByteArray& encoding);
// The same decoded text as UTF-8 bytes, the form the XML reader reads: a large document is then held
// once more, not three times more as through a QString.
std::optional<QByteArray> decodeTextToUtf8(const QByteArray& bytes, const QByteArray& encoding);

// The text encoded in the named encoding; nothing when the name is unknown or some character has no
// code there.
std::optional<QByteArray> encodeText(const QString& text, const QByteArray& encoding);

// The encoding named by a leading XML declaration (bytes in an ASCII-compatible encoding, or text),
// or an empty array.
QByteArray declaredEncoding(const QByteArray& bytes);
QByteArray declaredEncoding(const QString& text);

// A document given as bytes, decoded as the XML reader decodes it: byte-order mark, else the
// declaration's encoding, else UTF-8. Bytes that do not decode are replaced, never dropped silently.
QString decodeXmlBytes(const QByteArray& bytes);
// The same, but nothing when some bytes do not decode; `encoding` receives the encoding chosen.
std::optional<QString> decodeXmlBytesExactly(const QByteArray& bytes, QByteArray* encoding = nullptr);

// The document's text for a file: in the encoding its declaration names when that encoding holds
// every character, otherwise in UTF-8. Lines end with CR LF, the last one too.
QByteArray encodeXmlTextForFile(const QString& text);

// Makes a leading XML declaration name UTF-8 as its encoding (text without one is left alone).
void declareUtf8(QString& text);

} // namespace kvo::xml
