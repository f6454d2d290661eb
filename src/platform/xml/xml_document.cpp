// The XML reader on libxml2's SAX interface: one pass, no tree of libxml2's own, no allocation per item.
#include "platform/xml/xml_document.h"

#include "platform/xml/xml_messages.h"
#include "platform/xml/xml_text.h"

#include <QFile>
#include <QIODevice>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <mutex>
#include <unordered_map>

namespace kvo::xml {

namespace {

// Documents never reach outside themselves: no external DTD, no external entity, no network.
xmlParserInputPtr refuseExternalEntity(const char*, const char*, xmlParserCtxtPtr)
{
    return nullptr;
}

void configureLibxml()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(refuseExternalEntity);
        // Nesting depth is not a well-formedness matter; the model and its users walk without
        // recursion, so deep documents are read like any other. (libxml2's other limits stay, among
        // them the bound on entity expansion.)
        xmlParserMaxDepth = 1u << 30;
    });
}

std::string_view localName(const xmlChar* qname)
{
    const char* s = reinterpret_cast<const char*>(qname);
    const char* colon = std::strchr(s, ':');
    return colon ? std::string_view(colon + 1) : std::string_view(s);
}

bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isBlank(std::string_view s)
{
    for (char c : s)
        if (!isXmlSpace(c))
            return false;
    return true;
}

// libxml2 compares each attribute name of a start tag with all the earlier ones, in quadratic time
// and before the tag reaches the builder: 100,000 attributes on one element take seconds. No real
// document comes near this many on one element.
constexpr int kMaxAttributes = 10000;
// The same comparisons summed over the document (n(n-1)/2 for an element of n attributes): a document
// made of elements of many attributes each takes as long in total. About three seconds' worth; a
// document of 256 MB in elements of 20 attributes each needs half of it.
constexpr std::uint64_t kMaxAttributeComparisons = 1000000000;
// Every item and attribute costs the reader, the tree and the view their own work and memory, and
// the fetch's 256 MB hold tens of millions of the shortest ones: reading and showing them would keep
// the window busy for minutes and take gigabytes. The limits below let a document of that size end
// within seconds either way, and stay far above any real one (the longest histories of the reference
// rates have about 240,000 elements, with 460,000 attributes in one form and 930,000 in the other).
// Comments, CDATA sections, processing instructions and runs of text count as elements here, as each
// becomes a node of the tree like an element.
constexpr std::uint64_t kMaxElements = 2000000;
constexpr std::uint64_t kMaxDocumentAttributes = 5000000;
// The reader and its users walk without recursion, so depth costs only memory; a real document nests
// a few tens of levels.
constexpr std::size_t kMaxDepth = 200000;
// Start tags with more attributes or namespace declarations than this are read in the first form of
// the parser's events, which counts them as they come (see XmlBuilder::attributesOverLimitSoFar).
constexpr int kFastAttributes = 1000;

} // namespace

class XmlBuilder;

namespace {

bool attributesOverLimitSoFar(XmlBuilder& builder);

struct ReadCursor {
    const char* data;
    std::size_t size;
    std::size_t pos = 0;
    XmlBuilder* builder = nullptr;
    bool halted = false;         // the input ends here for the parser
    QIODevice* device = nullptr; // read from instead of data, when given
};

int readChunk(void* context, char* buffer, int len)
{
    auto* cursor = static_cast<ReadCursor*>(context);
    // The parser asks for input all along a long start tag, which is the one place to see its
    // attributes pile up; ending the input ends the tag (stopping the parser from inside its own read
    // would free the buffer being filled).
    if (cursor->halted || (cursor->builder && attributesOverLimitSoFar(*cursor->builder))) {
        cursor->halted = true;
        return 0;
    }
    if (cursor->device) {
        const qint64 read = cursor->device->read(buffer, len);
        return read < 0 ? -1 : static_cast<int>(read);
    }
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(len), cursor->size - cursor->pos);
    std::memcpy(buffer, cursor->data + cursor->pos, n);
    cursor->pos += n;
    return static_cast<int>(n);
}

int closeNothing(void*)
{
    return 0;
}

// The encoding named in a leading XML declaration, or an empty string.
QByteArray declaredEncoding(const char* data, std::size_t size)
{
    std::string_view s(data, std::min<std::size_t>(size, 512));
    if (s.substr(0, 3) == "\xEF\xBB\xBF")
        s.remove_prefix(3);
    if (s.substr(0, 5) != "<?xml" || s.size() < 6 || !isXmlSpace(s[5]))
        return {};
    const std::size_t end = s.find("?>");
    if (end == std::string_view::npos)
        return {};
    s = s.substr(0, end);
    const std::size_t at = s.find("encoding");
    if (at == std::string_view::npos)
        return {};
    std::size_t i = at + 8;
    while (i < s.size() && isXmlSpace(s[i]))
        ++i;
    if (i >= s.size() || s[i] != '=')
        return {};
    ++i;
    while (i < s.size() && isXmlSpace(s[i]))
        ++i;
    if (i >= s.size() || (s[i] != '"' && s[i] != '\''))
        return {};
    const char quote = s[i++];
    const std::size_t close = s.find(quote, i);
    if (close == std::string_view::npos)
        return {};
    return QByteArray(s.data() + i, static_cast<qsizetype>(close - i));
}

} // namespace

// The storage the builder writes through, once per item: kept inline in it.
[[gnu::always_inline]] inline XmlDocument::Id XmlDocument::appendItem(ItemKind kind)
{
    const auto id = static_cast<Id>(items_.size());
    items_.push_back(Item{static_cast<std::uint32_t>(kind), static_cast<std::uint32_t>(attrs_.size()), None});
    return id;
}

[[gnu::always_inline]] inline void XmlDocument::setName(Id id, std::uint32_t nameId)
{
    Item& i = items_[static_cast<std::size_t>(id)];
    i.nameKind = (nameId << kNameShift) | (i.nameKind & (kKindMask | kHasChildren));
}

void XmlDocument::setValue(Id id, std::uint32_t off, std::uint32_t len)
{
    // An item is given its value while it is the last one (a text, a comment, or an element ending
    // without children), so values come in item order.
    if (len == 0)
        return;
    const auto i = static_cast<std::size_t>(id);
    while (valueBits_.size() <= i / 64) {
        valueRank_.push_back(static_cast<std::uint32_t>(values_.size()));
        valueBits_.push_back(0);
    }
    valueBits_[i / 64] |= std::uint64_t{1} << (i % 64);
    values_.push_back(Span{off, len});
}

[[gnu::always_inline]] inline void XmlDocument::linkChild(Id parent, Id lastChild, Id child)
{
    if (lastChild == None)
        items_[static_cast<std::size_t>(parent)].nameKind |= kHasChildren; // and the child is the next item
    else
        items_[static_cast<std::size_t>(lastChild)].nextSibling = child;
}

// Turns the parser's events into the document's arrays.
class XmlBuilder {
public:
    using Id = XmlDocument::Id;

    // inputSize bounds what entity expansion may add: a document may not grow far beyond its bytes.
    // Without `storing`, only the checks run: nothing of the document is kept.
    // The parser gives element events in one of two forms. The second (`fast`) hands over names and
    // values without copying them, but its start tags differ from the written ones in a few rare
    // cases: the builder then gives up (gaveUp()) and the document is read again in the first form,
    // which gives every start tag as written. Each form reads a document to the same model.
    XmlBuilder(XmlDocument& doc, std::size_t inputSize, bool storing = true, bool fast = false)
        : doc_(doc), inputSize_(inputSize), textLimit_(inputSize * 16 + (std::size_t{64} << 20)),
          itemLimit_(inputSize + (std::size_t{1} << 20)), storing_(storing), fast_(fast)
    {
    }

    // ---- events ----
    // A start tag in the first form: written names, and the attributes as name and value pairs up to
    // a null name, namespace declarations among them.
    void startElement(const xmlChar* qname, const xmlChar** atts)
    {
        if (stopped_)
            return;
        if (depth_ == 0 && rootDone_)
            return;
        flushText(false);
        int count = 0;
        if (atts)
            for (const xmlChar** a = atts; a[0] && count <= kMaxAttributes; a += 2)
                ++count;
        if (!openElement(count))
            return;
        const Id id = newItem(ItemKind::Element);
        doc_.setName(id, internName(qname));
        if (atts) {
            for (const xmlChar** a = atts; a[0]; a += 2) {
                const char* v = a[1] ? reinterpret_cast<const char*>(a[1]) : "";
                addAttribute(internName(a[0]), std::string_view(v));
            }
        }
        endStartTag(id);
    }

    // A start tag in the second form: the element's local name, its namespace declarations as prefix
    // and URI pairs, its attributes as local name, prefix, URI, value and value end (values are not
    // null-terminated). `ctx` is the context of the parse that reads this tag, which has been the
    // document's own so far (no document type, so no entity brings markup).
    void startElementNs(void* ctx, const xmlChar* localname, int nbNamespaces, const xmlChar** namespaces,
                        int nbAttributes, const xmlChar** attributes)
    {
        if (stopped_)
            return;
        if (depth_ == 0 && rootDone_)
            return;
        // A document type may give attributes default values and normalise declared ones in this form,
        // never in the first, and its entities may bring markup of their own: a document that has one
        // is read in the first form.
        if (ctxt->myDoc && ctxt->myDoc->intSubset)
            return giveUp();
        flushText(false);
        if (!openElement(nbNamespaces + nbAttributes))
            return;
        const Id id = newItem(ItemKind::Element);
        // A name with a colon that is no prefix ends in a namespace error, and so in giving up: here the
        // local name is the whole name after the prefix, as the first form's names are split.
        doc_.setName(id, internName(localname));
        if (nbNamespaces > 0 && nbAttributes > 0) {
            // Declarations come apart from the other attributes: the written tag gives their order.
            if (ctx != ctxt ||
                !addInWrittenOrder(*ctxt->input, nbNamespaces, namespaces, nbAttributes, attributes))
                return giveUp();
        } else {
            for (int i = 0; i < nbNamespaces; ++i)
                addDeclaration(namespaces[2 * i], namespaces[2 * i + 1]);
            for (int i = 0; i < nbAttributes; ++i)
                addAttribute(attributes + 5 * i);
        }
        endStartTag(id);
    }

    void endElement()
    {
        if (stopped_ || depth_ == 0)
            return;
        if (--depth_ == 0)
            rootDone_ = true;
        flushText(true);
        if (storing_)
            stack_.pop_back();
        else
            checkedOpen_.pop_back();
    }

    void characters(const xmlChar* ch, int len)
    {
        if (!storing_ && !stopped_) {
            // Entities may still expand beyond any size: the same bound as for a kept document.
            checkedText_ += static_cast<std::size_t>(len);
            if (checkedText_ > textLimit_)
                stop(true);
            if (depth_ > 0 && !inRun_ &&
                !isBlank(std::string_view(reinterpret_cast<const char*>(ch), static_cast<std::size_t>(len))))
                inRun_ = true;
            return;
        }
        if (stopped_ || stack_.empty())
            return;
        // A run of text goes straight to the store, where it stays when it is kept (see flushText): a
        // text of hundreds of megabytes is copied once.
        XmlDocument::Store& text = doc_.text_;
        const auto n = static_cast<std::size_t>(len);
        if (text.size() + n > std::numeric_limits<std::uint32_t>::max())
            return stop(false);
        if (!inRun_) {
            inRun_ = true;
            runStart_ = text.size();
        }
        beforeWriting(textPaging_, text.data(), text.size() + n, text.capacity());
        text.append(reinterpret_cast<const char*>(ch), n);
        if (text.size() > textLimit_)
            stop(true);
    }

    void leaf(ItemKind kind, const xmlChar* ch, std::size_t len)
    {
        if (stopped_ || depth_ == 0)
            return;
        flushText(false);
        if (!countElement() || !storing_)
            return markChild();
        const Id id = newItem(kind);
        const auto value = store(std::string_view(reinterpret_cast<const char*>(ch), len));
        doc_.setValue(id, value.first, value.second);
        link(id);
    }

    void processingInstruction(const xmlChar* target, const xmlChar* data)
    {
        if (stopped_ || depth_ == 0)
            return;
        flushText(false);
        if (!countElement() || !storing_)
            return markChild();
        const Id id = newItem(ItemKind::ProcessingInstruction);
        doc_.setName(id, internName(target));
        if (data)
            pseudoAttributes(reinterpret_cast<const char*>(data));
        link(id);
    }

    void error(const xmlError* e)
    {
        // The first form reports every fault in its own words and places; the second would report some
        // differently (a repeated attribute without its prefix, at the tag's end), and it reports
        // namespace errors, which the first form has none of, as the only sign of a name it split
        // differently.
        if (fast_) {
            if (e->level >= XML_ERR_ERROR)
                giveUpWithoutStopping();
            return;
        }
        if (e->level != XML_ERR_FATAL || haveFatal_)
            return;
        haveFatal_ = true;
        fatal_ = parserErrorText(*e);
    }

    // After a failed parse the open elements end where reading stopped.
    void closeOpenElements()
    {
        stopped_ = false;
        while (depth_ > 0)
            endElement();
    }

    // While the parser reads a start tag its attributes so far sit in the context's array as name and
    // value pairs up to a null name (a later tag overwrites them, and the last tag read had no more
    // than the limit, so an earlier tag's leftovers never count as too many).
    bool attributesOverLimitSoFar()
    {
        if (fast_) {
            // The second form keeps its attributes with no end mark, and its namespace declarations
            // apart: what it has allocated for the largest tag so far bounds both. Past a thousand, far
            // beyond a real document's tags, the first form reads the document and counts exactly.
            if (ctxt && (ctxt->maxatts > 5 * 2 * kFastAttributes || ctxt->nsMax > 2 * 2 * kFastAttributes))
                giveUpWithoutStopping();
            return gaveUp_;
        }
        if (stopped_ || !ctxt || !ctxt->atts)
            return false;
        int count = 0;
        for (int i = 0; i + 1 < ctxt->maxatts && ctxt->atts[i] && count <= kMaxAttributes; i += 2)
            ++count;
        if (count <= kMaxAttributes)
            return false;
        refuseWithoutStopping(QStringLiteral("demasiados atributos en un elemento"));
        return true;
    }

    bool overflowed() const { return overflow_; }
    bool gaveUp() const { return gaveUp_; }
    bool fast() const { return fast_; }
    bool byExpansion() const { return expansion_; }
    bool haveFatal() const { return haveFatal_; }
    const QString& fatalMessage() const { return fatal_; }
    xmlParserCtxtPtr ctxt = nullptr;

private:
    struct Open {
        Id id;
        Id lastChild;
    };

    // Counts a start tag of `count` attributes against the limits and opens its element: true when
    // the element is to be stored.
    [[gnu::always_inline]] bool openElement(int count)
    {
        if (count > 0) {
            attributeComparisons_ +=
                static_cast<std::uint64_t>(count) * static_cast<std::uint64_t>(count - 1) / 2;
            attributeTotal_ += static_cast<std::uint64_t>(count);
            if (count > kMaxAttributes) {
                refuse(QStringLiteral("demasiados atributos en un elemento"));
                return false;
            }
            if (attributeComparisons_ > kMaxAttributeComparisons ||
                attributeTotal_ > kMaxDocumentAttributes) {
                refuse(QStringLiteral("demasiados atributos en el documento"));
                return false;
            }
        }
        if (depth_ >= kMaxDepth) {
            refuse(QStringLiteral("demasiados niveles de anidamiento"));
            return false;
        }
        if (!countElement())
            return false;
        ++depth_;
        if (!storing_) {
            markChild();
            checkedOpen_.push_back(0);
            return false;
        }
        return true;
    }

    [[gnu::always_inline]] void endStartTag(Id id)
    {
        if (doc_.attrs_.size() > itemLimit_)
            stop(true);
        link(id);
        stack_.push_back({id, XmlDocument::None});
    }

    // The record of a short attribute (a name number below 128, a value of at most kShareableValue
    // bytes): the number, the length and the value, the rest of the two words zero. Built from loads
    // that stay within the value, as it lies in the parser's buffer.
    [[gnu::always_inline]] static std::array<std::uint64_t, 2> shortRecord(std::uint32_t nameId,
                                                                           std::string_view value)
    {
        const std::size_t n = value.size();
        const char* v = value.data();
        const auto head = static_cast<std::uint64_t>(nameId) | static_cast<std::uint64_t>(n) << 8;
        if (n >= 8) {
            // The first eight bytes and the last eight, which overlap for values under 16 bytes: the
            // last ones, moved down, give bytes 6 on.
            const std::uint64_t first = loadWord<std::uint64_t>(v);
            const std::uint64_t last = loadWord<std::uint64_t>(v + n - 8);
            return {head | first << 16, last >> (8 * (kShareableValue - n))};
        }
        std::uint64_t bits = 0; // the value's bytes in order
        if (n >= 4) {
            bits = loadWord<std::uint32_t>(v) | static_cast<std::uint64_t>(loadWord<std::uint32_t>(v + n - 4))
                                                    << (8 * (n - 4));
        } else if (n > 0) {
            // One to three bytes (a currency's code): the first, the middle and the last cover them all,
            // some twice, with no loop to run.
            const auto byte = [v](std::size_t i) {
                return static_cast<std::uint64_t>(static_cast<unsigned char>(v[i]));
            };
            bits = byte(0) | byte(n / 2) << (8 * (n / 2)) | byte(n - 1) << (8 * (n - 1));
        }
        return {head | bits << 16, bits >> 48};
    }

    template <typename Word> static Word loadWord(const char* p)
    {
        Word w;
        std::memcpy(&w, p, sizeof w);
        return w;
    }

    // An attribute's place in the store: its name's number and its value's length in 7-bit groups,
    // then the value. A short attribute equal to a recent one takes that one's place: a data document
    // repeats a few codes on every row.
    void addAttribute(std::uint32_t nameId, std::string_view value)
    {
        XmlDocument::Store& text = doc_.text_;
        if (nameId < 0x80 && value.size() <= kShareableValue) {
            // The whole record in two words (name number and length take a byte each here): compared
            // and hashed as one run of bytes, as the header says where the value ends.
            const std::array<std::uint64_t, 2> record = shortRecord(nameId, value);
            const auto* bytes = reinterpret_cast<const char*>(record.data());
            const std::size_t size = value.size() + 2;
            std::uint64_t h = record[0] * 0x9E3779B97F4A7C15u ^ record[1] * 0xC2B2AE3D27D4EB4Fu;
            h ^= h >> 29;
            const auto slot = static_cast<std::size_t>((h * 0x9E3779B97F4A7C15u) >> (64 - kSharedBits));
            if (shared_.empty()) [[unlikely]]
                makeSharedTable();
            // The table holds the records themselves: comparing with a place in the store would read a
            // line of memory written long ago for nearly every attribute.
            SharedRecord& shared = shared_[slot];
            if (((shared.record[0] ^ record[0]) | (shared.record[1] ^ record[1])) == 0) {
                pushAttribute(shared.place);
                return;
            }
            if (text.size() + size > textChecked_ && !checkTextRoom(text.size() + size)) [[unlikely]]
                return;
            const auto place = static_cast<std::uint32_t>(text.size());
            shared = {record, place};
            text.append(bytes, size);
            pushAttribute(place);
            return;
        }
        char header[10];
        std::size_t headerSize = 0;
        for (std::uint64_t n : {std::uint64_t{nameId}, std::uint64_t{value.size()}}) {
            for (; n >= 0x80; n >>= 7)
                header[headerSize++] = static_cast<char>((n & 0x7F) | 0x80);
            header[headerSize++] = static_cast<char>(n);
        }
        const std::size_t end = text.size() + headerSize + value.size();
        if (end > textChecked_ && !checkTextRoom(end)) [[unlikely]]
            return;
        const auto place = static_cast<std::uint32_t>(text.size());
        text.append(header, headerSize);
        text.append(value);
        pushAttribute(place);
    }

    // Every slot empty: a record whose length byte no short record has.
    void makeSharedTable()
    {
        constexpr std::size_t count = std::size_t{1} << kSharedBits;
        shared_.reserve(count);
        memory::prepareRoom(shared_.data(), count * sizeof(SharedRecord));
        shared_.assign(count, SharedRecord{{~std::uint64_t{0}, ~std::uint64_t{0}}, 0});
    }

    [[gnu::always_inline]] void pushAttribute(std::uint32_t place)
    {
        constexpr std::size_t size = sizeof(std::uint32_t);
        beforeWriting(attrsPaging_, doc_.attrs_.data(), (doc_.attrs_.size() + 1) * size,
                      doc_.attrs_.capacity() * size);
        doc_.attrs_.push_back(place);
    }

    // An attribute of the second form: local name, prefix, URI, value, value end.
    [[gnu::always_inline]] void addAttribute(const xmlChar* const* a)
    {
        const auto* value = reinterpret_cast<const char*>(a[3]);
        addAttribute(internName(a[0]), std::string_view(value, static_cast<std::size_t>(a[4] - a[3])));
    }

    // A namespace declaration is the attribute named by its prefix (xmlns:p is p), or xmlns.
    void addDeclaration(const xmlChar* prefix, const xmlChar* uri)
    {
        static const xmlChar xmlnsName[] = "xmlns";
        addAttribute(internName(prefix ? prefix : xmlnsName),
                     uri ? std::string_view(reinterpret_cast<const char*>(uri)) : std::string_view());
    }

    // Adds the declarations and attributes of the start tag that the input has just read, in the order
    // in which the tag has them. False when the written tag does not match what the parser gave.
    bool addInWrittenOrder(const xmlParserInput& input, int nbNamespaces, const xmlChar** namespaces,
                           int nbAttributes, const xmlChar** attributes)
    {
        // The parser is at the tag's end; a value holds no "<", so the tag starts at the last one.
        const auto* end = reinterpret_cast<const char*>(input.cur);
        const auto* base = reinterpret_cast<const char*>(input.base);
        if (!end || !base || end <= base)
            return false;
        const char* p = end;
        while (p > base && *--p != '<') {
        }
        if (*p != '<')
            return false;
        ++p;
        const auto skipBlanks = [&] {
            while (p < end && isXmlSpace(*p))
                ++p;
        };
        while (p < end && !isXmlSpace(*p))
            ++p; // the element's name
        int ns = 0;
        int at = 0;
        for (;;) {
            skipBlanks();
            if (p >= end || *p == '/' || *p == '>')
                break;
            const char* nameStart = p;
            while (p < end && *p != '=' && !isXmlSpace(*p))
                ++p;
            const std::string_view name(nameStart, static_cast<std::size_t>(p - nameStart));
            skipBlanks();
            if (p >= end || *p != '=')
                return false;
            ++p;
            skipBlanks();
            if (p >= end || (*p != '"' && *p != '\''))
                return false;
            const char quote = *p++;
            while (p < end && *p != quote)
                ++p;
            if (p >= end)
                return false;
            ++p;
            if (name == "xmlns" || name.substr(0, 6) == "xmlns:") {
                if (ns >= nbNamespaces)
                    return false;
                const xmlChar* prefix = namespaces[2 * ns];
                const std::string_view written = name.size() > 5 ? name.substr(6) : std::string_view();
                if ((prefix == nullptr) != (name.size() == 5) ||
                    (prefix && written != reinterpret_cast<const char*>(prefix)))
                    return false;
                addDeclaration(prefix, namespaces[2 * ns + 1]);
                ++ns;
            } else {
                if (at >= nbAttributes)
                    return false;
                const xmlChar* const* a = attributes + 5 * at;
                const auto* prefix = reinterpret_cast<const char*>(a[1]);
                const std::string_view local(reinterpret_cast<const char*>(a[0]));
                const std::size_t prefixLen = prefix ? std::strlen(prefix) : 0;
                if (prefix ? !(name.size() == prefixLen + 1 + local.size() &&
                               name.substr(0, prefixLen) == prefix && name[prefixLen] == ':' &&
                               name.substr(prefixLen + 1) == local)
                           : name != local)
                    return false;
                addAttribute(a);
                ++at;
            }
        }
        return ns == nbNamespaces && at == nbAttributes;
    }

    // How far an array is expected to grow, `needed` bytes of it written now: in proportion to the input
    // read so far (the rest of a document is mostly like what came before); nothing before any is read.
    std::size_t expectedBytes(std::size_t needed) const
    {
        if (!ctxt || !ctxt->input || !ctxt->input->cur)
            return 0;
        const auto read = static_cast<double>(ctxt->input->consumed) +
                          static_cast<double>(ctxt->input->cur - ctxt->input->base);
        if (read <= 0)
            return 0;
        return static_cast<std::size_t>(static_cast<double>(needed) * static_cast<double>(inputSize_) / read);
    }

    // Called before an array's first `needed` bytes are written, in room of `capacity` bytes at `data`.
    [[gnu::always_inline]] void beforeWriting(memory::RoomPaging& room, const void* data, std::size_t needed,
                                              std::size_t capacity)
    {
        room.beforeWriting(data, needed, capacity, [&] { return expectedBytes(needed); });
    }

    // Ends the reading in the second form: the first form reads the document again.
    void giveUp()
    {
        giveUpWithoutStopping();
        if (ctxt)
            xmlStopParser(ctxt);
    }

    // For the parser's own callbacks (its errors, its reads), from where stopping it is not safe: the
    // next read ends its input.
    void giveUpWithoutStopping()
    {
        gaveUp_ = true;
        stopped_ = true;
    }

    [[gnu::always_inline]] Id newItem(ItemKind kind)
    {
        const Id id = static_cast<Id>(doc_.items_.size());
        if (doc_.items_.size() >= itemsChecked_) [[unlikely]]
            checkItemRoom();
        doc_.appendItem(kind);
        return id;
    }

    // One item more reaches a limit or a stretch of room whose paging is not decided yet.
    void checkItemRoom()
    {
        const std::size_t n = doc_.items_.size();
        const auto last = static_cast<std::size_t>(std::numeric_limits<Id>::max() - 1);
        if (n >= last)
            stop(false);
        else if (n > itemLimit_)
            stop(true);
        constexpr std::size_t size = sizeof(XmlDocument::Item);
        itemsPaging_.decide(doc_.items_.data(), (n + 1) * size, doc_.items_.capacity() * size,
                            expectedBytes((n + 1) * size));
        itemsChecked_ = std::min({last, itemLimit_ + 1, itemsPaging_.decided() / size});
    }

    [[gnu::always_inline]] void link(Id id)
    {
        if (stack_.empty())
            return; // the root
        Open& parent = stack_.back();
        doc_.linkChild(parent.id, parent.lastChild, id);
        parent.lastChild = id;
    }

    // A run of text ends at the next item or at the end tag. It is the element's value when it is
    // the element's whole content; otherwise it is an item of its own unless it is only white space.
    [[gnu::always_inline]] void flushText(bool atEnd)
    {
        if (inRun_) // most tags of a data document follow another tag
            endRun(atEnd);
    }

    void endRun(bool atEnd)
    {
        inRun_ = false;
        if (!storing_) {
            // Only checking: a run that is not blank counts as an item where a load would keep it as one.
            if (!checkedOpen_.empty() && !(atEnd && !checkedOpen_.back()) && countElement())
                markChild();
            return;
        }
        if (stack_.empty())
            return;
        const auto off = static_cast<std::uint32_t>(runStart_);
        const auto len = static_cast<std::uint32_t>(doc_.text_.size() - runStart_);
        Open& open = stack_.back();
        if (atEnd && open.lastChild == XmlDocument::None) {
            doc_.setValue(open.id, off, len);
        } else if (!isBlank(doc_.view(off, len)) && countElement()) {
            const Id id = newItem(ItemKind::Text);
            doc_.setValue(id, off, len);
            link(id);
        } else {
            doc_.text_.resize(runStart_);
        }
    }

    // Only checking: the open element has a child, so a run of text at its end is an item of its own.
    void markChild()
    {
        if (!storing_ && !checkedOpen_.empty())
            checkedOpen_.back() = 1;
    }

    // Counts one more item; false, the reading refused, past the limit.
    bool countElement()
    {
        if (++elements_ <= kMaxElements)
            return true;
        refuse(QStringLiteral("demasiados elementos"));
        return false;
    }

    // Names come from the parser's dictionary, so one pointer is one name for the whole parse.
    // A document uses a handful of names over and over: a small table by address answers nearly
    // every lookup before the map is asked.
    [[gnu::always_inline]] std::uint32_t internName(const xmlChar* qname)
    {
        const auto address = reinterpret_cast<std::uintptr_t>(qname);
        RecentName& recent = recentNames_[(address * 0x9E3779B97F4A7C15u) >> (64 - kRecentNameBits)];
        if (recent.qname == qname)
            return recent.id;
        std::uint32_t id;
        if (auto it = names_.find(qname); it != names_.end()) {
            id = it->second;
        } else {
            id = newName(localName(qname));
            names_.emplace(qname, id);
        }
        recent = {qname, id};
        return id;
    }

    std::uint32_t newName(std::string_view name)
    {
        // An item keeps its name's number beside its kind, in the bits left.
        if (doc_.names_.size() >= (std::size_t{1} << (32 - XmlDocument::kNameShift))) {
            stop(false);
            return 0;
        }
        const auto ref = store(name);
        doc_.names_.push_back(XmlDocument::Span{ref.first, ref.second});
        return static_cast<std::uint32_t>(doc_.names_.size() - 1);
    }

    [[gnu::always_inline]] std::pair<std::uint32_t, std::uint32_t> store(std::string_view s)
    {
        if (doc_.text_.size() + s.size() > textChecked_ && !checkTextRoom(doc_.text_.size() + s.size()))
            [[unlikely]]
            return {0, 0};
        const auto off = static_cast<std::uint32_t>(doc_.text_.size());
        doc_.text_.append(s.data(), s.size());
        return {off, static_cast<std::uint32_t>(s.size())};
    }

    // The store is to reach `end` bytes, past a limit or into a stretch of room whose paging is not
    // decided yet: false when nothing more may be stored.
    bool checkTextRoom(std::size_t end)
    {
        constexpr std::size_t last = std::numeric_limits<std::uint32_t>::max();
        if (end > last) {
            stop(false);
            return false;
        }
        if (end > textLimit_)
            stop(true);
        textPaging_.decide(doc_.text_.data(), end, doc_.text_.capacity(), expectedBytes(end));
        textChecked_ = std::min({last, textLimit_, textPaging_.decided()});
        return true;
    }

    // Ends the reading with the reason as the document's fault, at the place reached.
    void refuse(const QString& reason)
    {
        if (fast_)
            return giveUp();
        refuseWithoutStopping(reason);
        if (ctxt)
            xmlStopParser(ctxt);
    }

    void refuseWithoutStopping(const QString& reason)
    {
        if (fast_)
            return giveUpWithoutStopping();
        stopped_ = true;
        if (haveFatal_)
            return;
        haveFatal_ = true;
        fatal_ = QStringLiteral("Documento XML mal formado: ") + reason +
                 (ctxt && ctxt->input ? positionText(ctxt->input->line, ctxt->input->col) : QString());
    }

    void stop(bool byExpansion)
    {
        if (!overflow_)
            expansion_ = byExpansion;
        overflow_ = true;
        stopped_ = true;
        if (ctxt)
            xmlStopParser(ctxt);
    }

    // name="value" pairs of a processing instruction's data, as far as they follow that form.
    void pseudoAttributes(const char* s)
    {
        std::string_view d(s);
        std::size_t i = 0;
        while (true) {
            while (i < d.size() && isXmlSpace(d[i]))
                ++i;
            const std::size_t nameStart = i;
            while (i < d.size() && !isXmlSpace(d[i]) && d[i] != '=')
                ++i;
            if (i == nameStart)
                return;
            const std::string_view name = d.substr(nameStart, i - nameStart);
            while (i < d.size() && isXmlSpace(d[i]))
                ++i;
            if (i >= d.size() || d[i] != '=')
                return;
            ++i;
            while (i < d.size() && isXmlSpace(d[i]))
                ++i;
            if (i >= d.size() || (d[i] != '"' && d[i] != '\''))
                return;
            const char quote = d[i++];
            const std::size_t close = d.find(quote, i);
            if (close == std::string_view::npos)
                return;
            addAttribute(newName(name), d.substr(i, close - i));
            i = close + 1;
        }
    }

    XmlDocument& doc_;
    std::size_t inputSize_;
    memory::RoomPaging itemsPaging_, attrsPaging_, textPaging_;
    // Below these sizes of the arrays, an item or a store of text needs no check (see checkItemRoom and
    // checkTextRoom).
    std::size_t itemsChecked_ = 0;
    std::size_t textChecked_ = 0;
    std::vector<Open> stack_;
    std::size_t depth_ = 0; // open elements, kept also when nothing is stored
    // A run of text is being read: it lies in the store from runStart_ on (when only checking, the run
    // is not blank and nothing is stored).
    bool inRun_ = false;
    std::vector<char> checkedOpen_; // only checking: whether each open element has a child so far
    std::size_t runStart_ = 0;
    std::uint64_t elements_ = 0;
    std::uint64_t attributeTotal_ = 0;
    std::unordered_map<const xmlChar*, std::uint32_t> names_;
    static constexpr int kRecentNameBits = 6;
    struct RecentName {
        const xmlChar* qname = nullptr;
        std::uint32_t id = 0;
    };
    std::array<RecentName, std::size_t{1} << kRecentNameBits> recentNames_{};
    // Recent short attributes with their places, by a hash of name and value, for addAttribute (made on the
    // first attribute). 4,096 of them find the codes of a table of rates and many of its repeated
    // rates, in a table small enough to stay near the processor.
    static constexpr std::size_t kShareableValue = 14; // a record of two words
    static constexpr int kSharedBits = 12;
    struct SharedRecord {
        std::array<std::uint64_t, 2> record;
        std::uint32_t place;
    };
    std::vector<SharedRecord> shared_;
    bool rootDone_ = false;
    bool stopped_ = false;
    bool overflow_ = false;
    bool expansion_ = false;
    std::size_t textLimit_;
    std::size_t itemLimit_;
    bool storing_;
    bool fast_;
    bool gaveUp_ = false;
    std::size_t checkedText_ = 0;
    std::uint64_t attributeComparisons_ = 0;
    bool haveFatal_ = false;
    QString fatal_;
};

thread_local XmlBuilder* currentBuilder = nullptr;

namespace {

bool attributesOverLimitSoFar(XmlBuilder& builder)
{
    return builder.attributesOverLimitSoFar();
}

void onStartElement(void*, const xmlChar* name, const xmlChar** atts)
{
    currentBuilder->startElement(name, atts);
}
void onEndElement(void*, const xmlChar*)
{
    currentBuilder->endElement();
}
// The second form's events find the builder through their context (cheaper than the thread's variable,
// which they are called too often for); the parser makes no other contexts in that form, as a document
// with a document type is read in the first.
XmlBuilder& builderOf(void* ctx)
{
    return *static_cast<XmlBuilder*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
}
void onStartElementNs(void* ctx, const xmlChar* localname, const xmlChar*, const xmlChar*, int nbNamespaces,
                      const xmlChar** namespaces, int nbAttributes, int, const xmlChar** attributes)
{
    builderOf(ctx).startElementNs(ctx, localname, nbNamespaces, namespaces, nbAttributes, attributes);
}
void onEndElementNs(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*)
{
    builderOf(ctx).endElement();
}
void onCharactersNs(void* ctx, const xmlChar* ch, int len)
{
    builderOf(ctx).characters(ch, len);
}
void onCharacters(void*, const xmlChar* ch, int len)
{
    currentBuilder->characters(ch, len);
}
void onCData(void*, const xmlChar* ch, int len)
{
    currentBuilder->leaf(ItemKind::CData, ch, static_cast<std::size_t>(len));
}
void onComment(void*, const xmlChar* text)
{
    currentBuilder->leaf(ItemKind::Comment, text, std::strlen(reinterpret_cast<const char*>(text)));
}
void onProcessingInstruction(void*, const xmlChar* target, const xmlChar* data)
{
    currentBuilder->processingInstruction(target, data);
}
// The parser fills in its last error before it calls here; the formatted text is not needed.
void onError(void*, const char*, ...)
{
    const xmlError* error = xmlGetLastError();
    if (currentBuilder && error)
        currentBuilder->error(error);
}

// libxml2's own handlers keep the document type (entity declarations for the references in the
// content); the items themselves go to the builder. Element events in the first form give every
// attribute, namespace declarations included, in document order with its written name, each name and
// value copied; in the second form names come from the parser's dictionary and values point into its
// input, with no copy.
xmlSAXHandler makeHandler(bool secondForm)
{
    xmlSAXHandler h;
    xmlSAXVersion(&h, 2);
    if (secondForm) {
        h.startElement = nullptr;
        h.endElement = nullptr;
        h.startElementNs = onStartElementNs;
        h.endElementNs = onEndElementNs;
        h.characters = onCharactersNs;
        h.ignorableWhitespace = onCharactersNs;
    } else {
        // Not marked as a second-version handler, or the parser would ignore the first-form events.
        h.initialized = 1;
        h.startElementNs = nullptr;
        h.endElementNs = nullptr;
        h.startElement = onStartElement;
        h.endElement = onEndElement;
    }
    if (!secondForm) {
        h.characters = onCharacters;
        h.ignorableWhitespace = onCharacters;
    }
    h.cdataBlock = onCData;
    h.comment = onComment;
    h.processingInstruction = onProcessingInstruction;
    h.reference = nullptr;
    h.externalSubset = nullptr;
    h.warning = nullptr;
    h.error = onError;
    h.fatalError = onError;
    h.serror = nullptr;
    return h;
}

struct CurrentBuilderScope {
    explicit CurrentBuilderScope(XmlBuilder* b) : previous(currentBuilder) { currentBuilder = b; }
    ~CurrentBuilderScope() { currentBuilder = previous; }
    XmlBuilder* previous;
};

} // namespace

namespace {

QString overflowText(bool byExpansion)
{
    return byExpansion ? QStringLiteral("El documento XML expande sus entidades más allá del límite admitido")
                       : QStringLiteral("El documento XML es demasiado grande");
}

struct ParseOutcome {
    bool wellFormed;
    QString message; // why not, when not
};

// Whether the fast form of the parser's events may read the bytes: it leaves out a declaration of the
// xml prefix (xmlns:xml) without a word, so a document that has one is read in the first form. The
// bytes are searched as ASCII, which they are in any encoding that starts a document with "<", white
// space or UTF-8's byte-order mark and has no null byte at its start (not UTF-16 or 32, not EBCDIC).
bool fastFormMayRead(const char* data, std::size_t size)
{
    const std::string_view bytes(data, size);
    const std::string_view head = bytes.substr(0, 4);
    if (head.empty() || head.find('\0') != std::string_view::npos)
        return false;
    const char first = head.front();
    if (first != '<' && first != '\xEF' && !isXmlSpace(first))
        return false;
    return bytes.find("xmlns:xml") == std::string_view::npos;
}

// One pass of the parser over the bytes, its events handed to `builder`.
ParseOutcome runParser(XmlBuilder& builder, const char* data, std::size_t size, bool decodedText,
                       QIODevice* device = nullptr)
{
    configureLibxml(); // every parse and every check passes here first
    CurrentBuilderScope scope(&builder);
    xmlSAXHandler handler = makeHandler(builder.fast());
    ReadCursor cursor{data, size, 0, &builder, false, device};
    xmlParserCtxtPtr ctxt =
        xmlCreateIOParserCtxt(&handler, nullptr, readChunk, closeNothing, &cursor,
                              decodedText ? XML_CHAR_ENCODING_UTF8 : XML_CHAR_ENCODING_NONE);
    if (!ctxt)
        throw XmlError(QStringLiteral("No se pudo preparar la lectura del documento XML"));
    builder.ctxt = ctxt;
    ctxt->_private = &builder;
    int options = XML_PARSE_NOENT | XML_PARSE_NONET;
    if (decodedText)
        options |= XML_PARSE_IGNORE_ENC;
    xmlCtxtUseOptions(ctxt, options);
    xmlParseDocument(ctxt);
    const bool wellFormed = ctxt->wellFormed != 0 && !builder.haveFatal();
    QString message = builder.fatalMessage();
    if (message.isEmpty() && !wellFormed) {
        const xmlError* last = xmlCtxtGetLastError(ctxt);
        message = last ? parserErrorText(*last) : QStringLiteral("Documento XML mal formado");
    }
    if (ctxt->myDoc)
        xmlFreeDoc(ctxt->myDoc);
    ctxt->myDoc = nullptr;
    xmlFreeParserCtxt(ctxt);
    builder.ctxt = nullptr;
    return {wellFormed, message};
}

} // namespace

// libxml2 is set up by the first parse, not here: a program that builds an empty document at start
// need not pay for the parser's set-up (and its pages in memory) before it reads anything.
XmlDocument::XmlDocument() = default;

std::optional<QString> XmlDocument::wellFormednessError(const QByteArray& bytes)
{
    for (const bool fast : {true, false}) {
        if (fast && !fastFormMayRead(bytes.constData(), static_cast<std::size_t>(bytes.size())))
            continue;
        XmlDocument unused;
        XmlBuilder checks(unused, static_cast<std::size_t>(bytes.size()), false, fast);
        const ParseOutcome outcome =
            runParser(checks, bytes.constData(), static_cast<std::size_t>(bytes.size()), false);
        if (checks.gaveUp() || (fast && !outcome.wellFormed && !checks.overflowed()))
            continue;
        if (checks.overflowed())
            return overflowText(checks.byExpansion());
        if (outcome.wellFormed)
            return std::nullopt;
        return outcome.message;
    }
    return std::nullopt; // not reached: the first form never gives up
}

std::optional<QString> XmlDocument::wellFormednessError(QIODevice& device, qint64 size)
{
    XmlDocument unused;
    // Read once only, as the device may pass what it gives on: in the form that never reads again.
    XmlBuilder checks(unused, static_cast<std::size_t>(std::max<qint64>(size, 0)), false);
    const ParseOutcome outcome = runParser(checks, nullptr, 0, false, &device);
    if (checks.overflowed())
        return overflowText(checks.byExpansion());
    if (outcome.wellFormed)
        return std::nullopt;
    return outcome.message;
}

void XmlDocument::emptyContents()
{
    items_.clear();
    attrs_.clear();
    text_.clear();
    values_.clear();
    valueBits_.clear();
    valueRank_.clear();
    names_.assign(1, Span{0, 0});
}

void XmlDocument::clear()
{
    emptyContents();
    items_.shrink_to_fit();
    attrs_.shrink_to_fit();
    values_.shrink_to_fit();
    valueBits_.shrink_to_fit();
    valueRank_.shrink_to_fit();
    text_.shrink_to_fit();
    names_.shrink_to_fit();
}

void XmlDocument::loadFromFile(const QString& path)
{
    clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw XmlError(
            QStringLiteral("No se puede abrir el archivo \"%1\": %2").arg(path, file.errorString()));
    const auto failed = [&] {
        return XmlError(
            QStringLiteral("No se puede leer el archivo \"%1\": %2").arg(path, file.errorString()));
    };
    // A file of a known size is read in one go into room of its own, which takes its pages 2 MB at a
    // time; one that turns out longer or shorter than it said (or has no size, as a pipe) is read to
    // its end piece by piece.
    const qint64 size = file.size();
    if (size > 0 && static_cast<quint64>(size) <= std::numeric_limits<std::uint32_t>::max()) {
        memory::LargeBuffer bytes(static_cast<std::size_t>(size));
        const qint64 read = file.read(bytes.data(), size);
        if (read < 0)
            throw failed();
        char more = 0;
        if (read == size && file.read(&more, 1) == 0) {
            file.close();
            parse(bytes.data(), bytes.size(), Source::Bytes);
            return;
        }
        if (!file.seek(0))
            throw failed();
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw failed();
    file.close();
    parse(bytes.constData(), static_cast<std::size_t>(bytes.size()), Source::Bytes);
}

void XmlDocument::loadFromBytes(const QByteArray& bytes)
{
    parse(bytes.constData(), static_cast<std::size_t>(bytes.size()), Source::Bytes);
}

void XmlDocument::loadFromText(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    parse(utf8.constData(), static_cast<std::size_t>(utf8.size()), Source::Text);
}

bool XmlDocument::loadFromDeclaredCharset(const QByteArray& bytes, const QByteArray& charset)
{
    if (charset.isEmpty())
        return false;
    // Valid UTF-8 is already the reader's own text: decoding it and encoding it back would only cost
    // twice the time and memory of the read.
    if ((charset.compare("UTF-8", Qt::CaseInsensitive) == 0 ||
         charset.compare("UTF8", Qt::CaseInsensitive) == 0) &&
        QByteArrayView(bytes).isValidUtf8()) {
        const qsizetype bom = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
        parse(bytes.constData() + bom, static_cast<std::size_t>(bytes.size() - bom), Source::Text);
        return true;
    }
    // Decoded straight to UTF-8 and read as the text: no QString of the whole document on the way.
    const std::optional<QByteArray> utf8 = decodeTextToUtf8(bytes, charset);
    if (!utf8)
        return false;
    parse(utf8->constData(), static_cast<std::size_t>(utf8->size()), Source::Text);
    return true;
}

void XmlDocument::parse(const char* data, std::size_t size, Source source)
{
    configureLibxml(); // before the encoding lookup below
    clear();
    if (source == Source::Text) {
        // The text is decoded already, but an encoding name that nobody knows is still a fault of
        // the document.
        const QByteArray declared = declaredEncoding(data, size);
        if (!declared.isEmpty()) {
            xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(declared.constData());
            if (!handler)
                throw XmlError(unsupportedEncodingText(QString::fromLatin1(declared)) + positionText(1, 0));
            xmlCharEncCloseFunc(handler);
        }
    }
    // Room for the most the bytes can hold (an item takes at least four bytes, an attribute five),
    // so that the arrays never move while they grow. Untouched room is address space, not memory.
    items_.reserve(std::min<std::size_t>(size / 4, kMaxElements + 1) + 16);
    values_.reserve(std::min<std::size_t>(size / 4, kMaxElements + 1) + 16);
    attrs_.reserve(std::min<std::size_t>(size / 5, kMaxDocumentAttributes) + 16);
    text_.reserve(size + 64);
    struct ReleaseUnusedRoom {
        XmlDocument& doc;
        ~ReleaseUnusedRoom()
        {
            memory::releaseUnusedRoom(doc.items_.data(), doc.items_.size() * sizeof(Item),
                                      doc.items_.capacity() * sizeof(Item));
            memory::releaseUnusedRoom(doc.attrs_.data(), doc.attrs_.size() * sizeof(std::uint32_t),
                                      doc.attrs_.capacity() * sizeof(std::uint32_t));
            // The string's terminating null stays.
            memory::releaseUnusedRoom(doc.text_.data(), doc.text_.size() + 1, doc.text_.capacity());
        }
    } releaseAtEnd{*this};

    // Read in the fast form; a document it gives up on, or finds at fault, is read again in the form
    // that gives each fault in its own words and place.
    for (const bool fast : {true, false}) {
        if (fast && !fastFormMayRead(data, size))
            continue;
        XmlBuilder builder(*this, size, true, fast);
        const auto [wellFormed, message] = runParser(builder, data, size, source == Source::Text);
        if (builder.gaveUp() || (fast && !wellFormed && !builder.overflowed())) {
            emptyContents();
            continue;
        }
        if (builder.overflowed()) {
            clear();
            throw XmlError(overflowText(builder.byExpansion()));
        }
        if (!wellFormed) {
            builder.closeOpenElements();
            throw XmlError(message);
        }
        return;
    }
}

} // namespace kvo::xml
