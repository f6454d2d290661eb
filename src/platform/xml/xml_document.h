// The XML reader: parses a document with libxml2 into a compact element model (names, values,
// attributes and content items in flat arrays, every text in one UTF-8 store).
#pragma once

#include "platform/memory/large_room.h"
#include "platform/user_error.h"

#include <QByteArray>
#include <QString>
#include <bit>
#include <cstdint>
#include <exception>

class QIODevice;
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvo::xml {

// A failed load: a missing or unreadable file, an unknown encoding or malformed XML. The message is
// the one the user sees; for malformed XML it carries the parser's text and the position.
class XmlError : public UserError {
public:
    using UserError::UserError;
};

enum class ItemKind : std::uint8_t { Element, Text, Comment, CData, ProcessingInstruction };

// The document held by the reader. Items are addressed by index; every string is a view into the
// document's own store and stays valid until the next load or clear.
class XmlDocument {
public:
    using Id = std::int32_t;
    static constexpr Id None = -1;

    XmlDocument();

    // Each load replaces what the document held. On malformed XML the document keeps what was read
    // before the failing point (open elements closed there) and XmlError is thrown; on any other
    // failure the document is left empty.
    void loadFromFile(const QString& path);
    // Bytes decoded by XML's own rules: byte-order mark, else the declaration's encoding, else UTF-8.
    void loadFromBytes(const QByteArray& bytes);
    // Text already decoded: the declaration's encoding is not applied again, but a name the reader
    // does not know is still an error.
    void loadFromText(const QString& text);
    // Bytes in the charset an answer declared for them, which wins over the document's own
    // declaration: read as loadFromText reads their text. False, with nothing loaded, when the charset
    // is unknown or the bytes are not valid in it, the document then as it was.
    bool loadFromDeclaredCharset(const QByteArray& bytes, const QByteArray& charset);
    void clear();
    // Whether the bytes are a well-formed document, by the same parser, rules and limits as a load, with
    // nothing kept: none when they are, else the reason with its place, as a load would give it.
    static std::optional<QString> wellFormednessError(const QByteArray& bytes);
    // The same for a document read from a device to its end, `size` bytes long or about.
    static std::optional<QString> wellFormednessError(QIODevice& device, qint64 size);

    // The root element, or None when nothing was read.
    Id root() const { return items_.empty() ? None : 0; }
    std::size_t itemCount() const { return items_.size(); }
    // The bytes of all the document's names and texts together.
    std::size_t textBytes() const { return text_.size(); }

    ItemKind kind(Id id) const { return static_cast<ItemKind>(item(id).nameKind & kKindMask); }
    // Local name (the prefix split off); empty for text, comments and CDATA sections.
    std::string_view name(Id id) const { return nameView(item(id).nameKind >> kNameShift); }
    // The whole content when it is one run of text; the content of a text, comment or CDATA item.
    std::string_view value(Id id) const
    {
        // The values kept are in item order, one bit an item saying which have one: an item's value is
        // the one after those of the items before it.
        const auto i = static_cast<std::size_t>(id);
        const std::size_t block = i / 64;
        if (block >= valueBits_.size())
            return {};
        const std::uint64_t bits = valueBits_[block];
        const std::uint64_t bit = std::uint64_t{1} << (i % 64);
        if ((bits & bit) == 0)
            return {};
        const Span& v =
            values_[valueRank_[block] + static_cast<std::size_t>(std::popcount(bits & (bit - 1)))];
        return view(v.off, v.len);
    }
    int attributeCount(Id id) const
    {
        const auto i = static_cast<std::size_t>(id);
        const std::size_t end = i + 1 < items_.size() ? items_[i + 1].firstAttr : attrs_.size();
        return static_cast<int>(end - items_[i].firstAttr);
    }
    // An attribute's name as a number of the document's names (see nameCount) and its value.
    struct Attribute {
        std::uint32_t nameId;
        std::string_view value;
    };
    Attribute attribute(Id id, int i) const
    {
        return attributeAt(attrs_[item(id).firstAttr + static_cast<std::size_t>(i)]);
    }
    // The document's names by number, for callers that sort names once rather than compare them on
    // every item. One name may have more than one number (written with different prefixes).
    std::uint32_t nameCount() const { return static_cast<std::uint32_t>(names_.size()); }
    std::string_view nameOfNumber(std::uint32_t nameId) const { return nameView(nameId); }
    std::uint32_t nameNumber(Id id) const { return item(id).nameKind >> kNameShift; }
    std::string_view attributeName(Id id, int i) const { return nameView(attribute(id, i).nameId); }
    std::string_view attributeValue(Id id, int i) const { return attribute(id, i).value; }
    // Items are stored in document order, so an item's first child, when it has one, comes next.
    Id firstChild(Id id) const { return (item(id).nameKind & kHasChildren) != 0 ? id + 1 : None; }
    Id nextSibling(Id id) const { return item(id).nextSibling; }

    // Convenience for callers that want Qt strings.
    QString nameText(Id id) const { return QString::fromUtf8(name(id)); }
    QString valueText(Id id) const { return QString::fromUtf8(value(id)); }

private:
    friend class XmlBuilder;
    // Every item, attribute, value and text gone, room kept (clear() also hands the room back).
    void emptyContents();

    // 12 bytes an item and 4 an attribute, as a large document is mostly these two arrays: an item's
    // value, which most elements of a data document lack, is kept apart; an attribute is a place in the
    // store holding its name's number and its value's length (each in 7-bit groups) and then the value,
    // and equal short attributes share one place.
    struct Item {
        std::uint32_t nameKind = 0;  // name (into names_, 0 the empty name), child flag and ItemKind
        std::uint32_t firstAttr = 0; // an item's attributes run up to the next item's first
        Id nextSibling = None;
    };
    struct Span {
        std::uint32_t off, len;
    };
    static constexpr std::uint32_t kKindMask = 0x7;
    static constexpr std::uint32_t kHasChildren = 0x8;
    static constexpr int kNameShift = 4;

    const Item& item(Id id) const { return items_[static_cast<std::size_t>(id)]; }
    Attribute attributeAt(std::uint32_t place) const
    {
        const auto* p = reinterpret_cast<const unsigned char*>(text_.data()) + place;
        const std::uint32_t nameId = readNumber(p);
        const std::uint32_t len = readNumber(p);
        return {nameId, std::string_view(reinterpret_cast<const char*>(p), len)};
    }
    static std::uint32_t readNumber(const unsigned char*& p)
    {
        if (*p < 0x80)
            return *p++; // nearly every name number and value length
        std::uint32_t n = 0;
        for (int shift = 0;; shift += 7) {
            const unsigned char b = *p++;
            n |= static_cast<std::uint32_t>(b & 0x7F) << shift;
            if (b < 0x80)
                return n;
        }
    }
    std::string_view nameView(std::uint32_t nameId) const
    {
        const Span& n = names_[nameId];
        return view(n.off, n.len);
    }

    // Storage, for the builder: the parse decides what goes where, these how it is kept.
    Id appendItem(ItemKind kind);
    void setName(Id id, std::uint32_t nameId);
    void setValue(Id id, std::uint32_t off, std::uint32_t len);
    void linkChild(Id parent, Id lastChild, Id child);

    enum class Source { Bytes, Text };
    void parse(const char* data, std::size_t size, Source source);
    std::string_view view(std::uint32_t off, std::uint32_t len) const { return {text_.data() + off, len}; }

    template <typename T> using LargeArray = std::vector<T, memory::LargeRoomAllocator<T>>;
    using Store = std::basic_string<char, std::char_traits<char>, memory::LargeRoomAllocator<char>>;
    LargeArray<Item> items_;
    LargeArray<std::uint32_t> attrs_;      // places in text_
    LargeArray<Span> values_;              // of the items that have one, in item order
    std::vector<std::uint64_t> valueBits_; // which items have one, 64 items a word
    std::vector<std::uint32_t> valueRank_; // the values before each word's items
    std::vector<Span> names_{Span{0, 0}};
    Store text_;
};

} // namespace kvo::xml
