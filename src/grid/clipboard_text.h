// The grid's delimited clipboard text: items in double quotes joined by a delimiter, lines ended by
// CR LF; and the reading of such text (or of a spreadsheet's unquoted cells) back into lines and items.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <deque>
#include <optional>
#include <vector>

namespace kvo::grid {

// The quote character, the text with every quote character doubled, the quote character again.
QString quoteItem(QStringView text, QChar quote);
// Appends quoteItem(text, quote) to a line being built, without a temporary string.
void appendQuotedItem(QString& line, QStringView text, QChar quote);
// The quoted items joined by the delimiter; empty for no items.
QString joinItems(const QStringList& items, QChar delimiter, QChar quote);
// The text without its trailing characters of code 32 or below (blanks, tabs, line breaks).
QStringView trimRightBlanks(QStringView text);

// Replaces the clipboard's contents with the text as plain Unicode text.
void putTextOnClipBoard(const QString& text);
// The same for a text already in UTF-8 (what a large copy is built as: half the memory of UTF-16).
void putUtf8TextOnClipBoard(const QByteArray& text);
// The same for a list of lines, each followed by CR LF.
void putLinesOnClipBoard(const QStringList& lines);
// The clipboard's plain text, or nothing when it holds no text at all: the UTF-8 bytes it holds
// (isUtf8) or, for text in another encoding, the text decoded.
struct ClipBoardContent {
    bool isUtf8 = false;
    QByteArray utf8;
    QString text;
};
std::optional<ClipBoardContent> clipBoardContents();

// Pasted text split into lines at CR LF, a lone CR and a lone LF; a break at the very end makes no
// empty line. A line break inside a quoted item (one that opens with a double quote at the start of a
// line or right after the delimiter and is not closed yet) belongs to the item, so a copied value of
// several lines pastes back whole. The views point into `text`.
QList<QStringView> splitPastedLines(QStringView text, QChar delimiter);
// The same for UTF-8 text and an ASCII delimiter.
QList<QByteArrayView> splitPastedLines(QByteArrayView text, char delimiter);
// A line that does not start with a double quote is taken as unquoted cells: every delimiter becomes
// quote-delimiter-quote and the line is enclosed in quotes. A line starting with a quote stays as it is.
QString quoteLineForPaste(QStringView line, QChar delimiter);
// The items of a quoted line: doubled quotes inside an item stand for one; blanks between items are
// skipped; a delimiter that ends the line adds an empty item.
QStringList splitItems(QStringView line, QChar delimiter);
// The items of one line of UTF-8 text (an ASCII delimiter), after the line quoting above: views into the
// line where an item stands as it is, into a text of its own where doubled quotes were made single.
// Valid until the next split or the line goes away.
struct Utf8LineItems {
    void split(QByteArrayView line, char delimiter);
    std::vector<QByteArrayView> items;

private:
    QByteArray quotedLine_;
    std::deque<QByteArray> unescaped_;
};

} // namespace kvo::grid
