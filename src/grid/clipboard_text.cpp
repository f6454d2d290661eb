#include "grid/clipboard_text.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringConverter>
#include <QStringDecoder>

namespace kvo::grid {

void appendQuotedItem(QString& line, QStringView text, QChar quote)
{
    // Written in place: the line grows once by the item's quoted size.
    qsizetype quotes = 0;
    for (const QChar c : text)
        quotes += c == quote;
    const qsizetype at = line.size();
    line.resize(at + text.size() + quotes + 2);
    QChar* out = line.data() + at;
    *out++ = quote;
    for (const QChar c : text) {
        *out++ = c;
        if (c == quote)
            *out++ = quote;
    }
    *out = quote;
}

QString quoteItem(QStringView text, QChar quote)
{
    QString s;
    s.reserve(text.size() + 2);
    appendQuotedItem(s, text, quote);
    return s;
}

QString joinItems(const QStringList& items, QChar delimiter, QChar quote)
{
    QString line;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            line += delimiter;
        appendQuotedItem(line, items[i], quote);
    }
    return line;
}

QStringView trimRightBlanks(QStringView text)
{
    qsizetype n = text.size();
    while (n > 0 && text[n - 1].unicode() <= 32)
        --n;
    return text.first(n);
}

void putTextOnClipBoard(const QString& text)
{
    // Plain Unicode text: every character survives the trip, whatever the system's 8-bit code page.
    QGuiApplication::clipboard()->setText(text);
}

void putUtf8TextOnClipBoard(const QByteArray& text)
{
    // Plain text is UTF-8 to the clipboard and to whoever reads it, Qt and other programs alike.
    auto* data = new QMimeData;
    data->setData(QStringLiteral("text/plain"), text);
    QGuiApplication::clipboard()->setMimeData(data);
}

void putLinesOnClipBoard(const QStringList& lines)
{
    QString text;
    qsizetype size = 0;
    for (const QString& l : lines)
        size += l.size() + 2;
    text.reserve(size);
    for (const QString& l : lines) {
        text += l;
        text += QLatin1String("\r\n");
    }
    putTextOnClipBoard(text);
}

std::optional<ClipBoardContent> clipBoardContents()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText())
        return std::nullopt;
    // Plain text is held as UTF-8 bytes (always, by this program's copies): taken as it is, without
    // decoding all of it at once. Text in another encoding (a byte order mark says so) is decoded.
    const QString utf8Format = QStringLiteral("text/plain;charset=utf-8");
    const QByteArray bytes =
        data->data(data->hasFormat(utf8Format) ? utf8Format : QStringLiteral("text/plain"));
    ClipBoardContent content;
    const std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(bytes);
    if (!encoding) {
        content.utf8 = bytes;
        content.isUtf8 = true;
        return content;
    }
    content.text = QStringDecoder(*encoding).decode(bytes); // the mark itself is left out
    return content;
}

namespace {

template <class View, class Char> qsizetype findFrom(View text, Char c, qsizetype from)
{
    for (qsizetype i = from; i < text.size(); ++i)
        if (text[i] == c)
            return i;
    return -1;
}

// The same splitting for UTF-16 and UTF-8 texts: quotes, line breaks and an ASCII delimiter are single
// units in both.
template <class View, class Char> QList<View> splitLines(View text, Char delimiter)
{
    QList<View> lines;
    const Char quote('"'), cr('\r'), lf('\n');
    const qsizetype n = text.size();
    qsizetype start = 0;
    qsizetype i = 0;
    bool itemStart = true; // at the start of a line or right after the delimiter
    while (i < n) {
        const Char c = text[i];
        if (c == quote && itemStart) {
            // A quoted item: everything up to its closing quote belongs to it, line breaks included.
            ++i;
            while (i < n) {
                const qsizetype at = findFrom(text, quote, i);
                if (at < 0) {
                    i = n;
                    break;
                }
                if (at + 1 < n && text[at + 1] == quote) {
                    i = at + 2;
                    continue;
                }
                i = at + 1;
                break;
            }
            itemStart = false;
            continue;
        }
        if (c == cr || c == lf) {
            lines.append(text.sliced(start, i - start));
            if (c == cr && i + 1 < n && text[i + 1] == lf)
                ++i;
            start = ++i;
            itemStart = true;
            continue;
        }
        itemStart = c == delimiter;
        ++i;
    }
    if (start < n)
        lines.append(text.sliced(start));
    return lines;
}

} // namespace

QList<QStringView> splitPastedLines(QStringView text, QChar delimiter)
{
    return splitLines(text, delimiter);
}

QList<QByteArrayView> splitPastedLines(QByteArrayView text, char delimiter)
{
    return splitLines(text, delimiter);
}

namespace {

inline unsigned codeOf(QChar c)
{
    return c.unicode();
}
inline unsigned codeOf(char c)
{
    return static_cast<unsigned char>(c);
}

template <class Text, class View, class Char> Text quoteLine(View line, Char delimiter)
{
    const Char quote('"');
    if (!line.isEmpty() && line.front() == quote)
        return Text(line.data(), line.size());
    Text quoted;
    quoted.reserve(line.size() + 8);
    quoted += quote;
    for (const Char c : line) {
        if (c == delimiter) {
            quoted += quote;
            quoted += delimiter;
            quoted += quote;
        } else {
            quoted += c;
        }
    }
    quoted += quote;
    return quoted;
}

// Walks the items of a quoted line, for UTF-16 and UTF-8 alike: add(raw, doubled) for each item, `raw`
// its text as it stands in the line without its quotes, `doubled` when that text holds doubled quotes
// that stand for one each.
template <class View, class Char, class Add> void forEachItem(View line, Char delimiter, Add&& add)
{
    const Char quote('"');
    const qsizetype n = line.size();
    const auto blank = [&line](qsizetype k) {
        const unsigned c = codeOf(line[k]);
        return c >= 1 && c <= 32;
    };
    qsizetype i = 0;
    while (i < n && blank(i))
        ++i;
    while (i < n) {
        if (line[i] == quote) {
            const qsizetype from = ++i;
            bool doubled = false;
            qsizetype at = findFrom(line, quote, i);
            while (at >= 0 && at + 1 < n && line[at + 1] == quote) {
                doubled = true;
                at = findFrom(line, quote, at + 2);
            }
            if (at < 0) { // never closed: the item runs to the end of the line
                add(line.sliced(from), doubled);
                i = n;
            } else {
                add(line.sliced(from, at - from), doubled);
                i = at + 1;
            }
        } else {
            const qsizetype from = i;
            while (i < n && line[i] != delimiter && codeOf(line[i]) > 32)
                ++i;
            add(line.sliced(from, i - from), false);
            // A NUL is neither part of an item nor a blank to skip: step over it.
            if (i == from && i < n && line[i] != delimiter && !blank(i))
                ++i;
        }
        while (i < n && blank(i))
            ++i;
        if (i < n && line[i] == delimiter) {
            if (i == n - 1)
                add(View(), false);
            ++i;
            while (i < n && blank(i))
                ++i;
        }
    }
}

} // namespace

QString quoteLineForPaste(QStringView line, QChar delimiter)
{
    return quoteLine<QString>(line, delimiter);
}

QStringList splitItems(QStringView line, QChar delimiter)
{
    QStringList items;
    items.reserve(16);
    forEachItem(line, delimiter, [&items](QStringView raw, bool doubled) {
        QString item = raw.toString();
        if (doubled)
            item.replace(QLatin1String("\"\""), QLatin1String("\""));
        items.append(item);
    });
    return items;
}

void Utf8LineItems::split(QByteArrayView line, char delimiter)
{
    items.clear();
    unescaped_.clear();
    quotedLine_.clear();
    if (line.isEmpty() || line.front() != '"') {
        quotedLine_ = quoteLine<QByteArray>(line, delimiter);
        line = quotedLine_;
    }
    forEachItem(line, delimiter, [this](QByteArrayView raw, bool doubled) {
        if (!doubled) {
            items.push_back(raw);
            return;
        }
        unescaped_.push_back(raw.toByteArray().replace("\"\"", "\""));
        items.push_back(unescaped_.back());
    });
}

} // namespace kvo::grid
