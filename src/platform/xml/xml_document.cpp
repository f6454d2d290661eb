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

// Turns the parser's events into the document's arrays.
class XmlBuilder {
public:
    using Id = XmlDocument::Id;

    // inputSize bounds what entity expansion may add: a document may not grow far beyond its bytes.
    // Without `storing`, only the checks run: nothing of the document is kept.
    XmlBuilder(XmlDocument& doc, std::size_t inputSize, bool storing = true)
        : doc_(doc), textLimit_(inputSize * 16 + (std::size_t{64} << 20)),
          itemLimit_(inputSize + (std::size_t{1} << 20)), storing_(storing)
    {
    }

    // ---- events ----
    void startElement(const xmlChar* qname, const xmlChar** atts)
    {
        if (stopped_)
            return;
        if (depth_ == 0 && rootDone_)
            return;
        flushText(false);
        if (atts) {
            int count = 0;
            for (const xmlChar** a = atts; a[0] && count <= kMaxAttributes; a += 2)
                ++count;
            attributeComparisons_ +=
                static_cast<std::uint64_t>(count) * static_cast<std::uint64_t>(count - 1) / 2;
            attributeTotal_ += static_cast<std::uint64_t>(count);
            if (count > kMaxAttributes)
                return refuse(QStringLiteral("demasiados atributos en un elemento"));
            if (attributeComparisons_ > kMaxAttributeComparisons || attributeTotal_ > kMaxDocumentAttributes)
                return refuse(QStringLiteral("demasiados atributos en el documento"));
        }
        if (depth_ >= kMaxDepth)
            return refuse(QStringLiteral("demasiados niveles de anidamiento"));
        if (!countElement())
            return;
        ++depth_;
        if (!storing_) {
            markChild();
            checkedOpen_.push_back(0);
            return;
        }
        const Id id = newItem(ItemKind::Element);
        doc_.setName(id, internName(qname));
        if (atts) {
            for (const xmlChar** a = atts; a[0]; a += 2) {
                const char* v = a[1] ? reinterpret_cast<const char*>(a[1]) : "";
                addAttribute(internName(a[0]), std::string_view(v));
            }
            if (doc_.attrs_.size() > itemLimit_)
                stop(true);
        }
        link(id);
        stack_.push_back({id, XmlDocument::None});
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
        std::string& text = doc_.text_;
        const auto n = static_cast<std::size_t>(len);
        if (text.size() + n > std::numeric_limits<std::uint32_t>::max())
            return stop(false);
        if (!inRun_) {
            inRun_ = true;
            runStart_ = text.size();
        }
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
    bool byExpansion() const { return expansion_; }
    bool haveFatal() const { return haveFatal_; }
    const QString& fatalMessage() const { return fatal_; }
    xmlParserCtxtPtr ctxt = nullptr;

private:
    struct Open {
        Id id;
        Id lastChild;
    };

    Id newItem(ItemKind kind)
    {
        const Id id = static_cast<Id>(doc_.items_.size());
        if (doc_.items_.size() >= static_cast<std::size_t>(std::numeric_limits<Id>::max() - 1))
            stop(false);
        else if (doc_.items_.size() > itemLimit_)
            stop(true);
        doc_.appendItem(kind);
        return id;
    }

    void link(Id id)
    {
        if (stack_.empty())
            return; // the root
        Open& parent = stack_.back();
        doc_.linkChild(parent.id, parent.lastChild, id);
        parent.lastChild = id;
    }

    // A run of text ends at the next item or at the end tag. It is the element's value when it is
    // the element's whole content; otherwise it is an item of its own unless it is only white space.
    void flushText(bool atEnd)
    {
        if (!inRun_)
            return;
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
    std::uint32_t internName(const xmlChar* qname)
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

    std::pair<std::uint32_t, std::uint32_t> store(std::string_view s)
    {
        if (doc_.text_.size() + s.size() > std::numeric_limits<std::uint32_t>::max()) {
            stop(false);
            return {0, 0};
        }
        if (doc_.text_.size() + s.size() > textLimit_)
            stop(true);
        const auto off = static_cast<std::uint32_t>(doc_.text_.size());
        doc_.text_.append(s);
        return {off, static_cast<std::uint32_t>(s.size())};
    }

    // An attribute's place in the store: its name's number and its value's length in 7-bit groups,
    // then the value. A short attribute equal to a recent one takes that one's place: a data document
    // repeats a few codes on every row.
    void addAttribute(std::uint32_t nameId, std::string_view value)
    {
        std::string& text = doc_.text_;
        if (nameId < 0x80 && value.size() <= kShareableValue) {
            // The whole record in two words (name number and length take a byte each here): compared
            // and hashed as one run of bytes, as the header says where the value ends.
            std::array<std::uint64_t, 2> record{};
            auto* bytes = reinterpret_cast<unsigned char*>(record.data());
            bytes[0] = static_cast<unsigned char>(nameId);
            bytes[1] = static_cast<unsigned char>(value.size());
            std::memcpy(bytes + 2, value.data(), value.size());
            const std::size_t size = value.size() + 2;
            std::uint64_t h = record[0] * 0x9E3779B97F4A7C15u ^ record[1] * 0xC2B2AE3D27D4EB4Fu;
            h ^= h >> 29;
            const auto slot = static_cast<std::size_t>((h * 0x9E3779B97F4A7C15u) >> (64 - kSharedBits));
            if (shared_.empty())
                shared_.assign(std::size_t{1} << kSharedBits, kNoPlace);
            if (const std::uint32_t place = shared_[slot];
                place != kNoPlace && place + size <= text.size() &&
                std::memcmp(text.data() + place, bytes, size) == 0) {
                doc_.attrs_.push_back(place);
                return;
            }
            if (text.size() + size > std::numeric_limits<std::uint32_t>::max())
                return stop(false);
            if (text.size() + size > textLimit_)
                stop(true);
            shared_[slot] = static_cast<std::uint32_t>(text.size());
            doc_.attrs_.push_back(static_cast<std::uint32_t>(text.size()));
            text.append(reinterpret_cast<const char*>(bytes), size);
            return;
        }
        char header[10];
        std::size_t headerSize = 0;
        for (std::uint64_t n : {std::uint64_t{nameId}, std::uint64_t{value.size()}}) {
            for (; n >= 0x80; n >>= 7)
                header[headerSize++] = static_cast<char>((n & 0x7F) | 0x80);
            header[headerSize++] = static_cast<char>(n);
        }
        if (text.size() + headerSize + value.size() > std::numeric_limits<std::uint32_t>::max())
            return stop(false);
        if (text.size() + headerSize + value.size() > textLimit_)
            stop(true);
        doc_.attrs_.push_back(static_cast<std::uint32_t>(text.size()));
        text.append(header, headerSize);
        text.append(value);
    }

    // Ends the reading with the reason as the document's fault, at the place reached.
    void refuse(const QString& reason)
    {
        refuseWithoutStopping(reason);
        if (ctxt)
            xmlStopParser(ctxt);
    }

    void refuseWithoutStopping(const QString& reason)
    {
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
    // Places of recent short attributes by a hash of name and value, for addAttribute (made on the
    // first attribute). 16,384 of them find most repeated values of a large table of rates.
    static constexpr std::size_t kShareableValue = 14; // a record of two words
    static constexpr int kSharedBits = 14;
    static constexpr std::uint32_t kNoPlace = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> shared_;
    bool rootDone_ = false;
    bool stopped_ = false;
    bool overflow_ = false;
    bool expansion_ = false;
    std::size_t textLimit_;
    std::size_t itemLimit_;
    bool storing_;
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
// attribute, namespace declarations included, in document order with its written name.
xmlSAXHandler makeHandler()
{
    xmlSAXHandler h;
    xmlSAXVersion(&h, 2);
    // Not marked as a second-version handler, or the parser would ignore the first-form events.
    h.initialized = 1;
    h.startElementNs = nullptr;
    h.endElementNs = nullptr;
    h.startElement = onStartElement;
    h.endElement = onEndElement;
    h.characters = onCharacters;
    h.ignorableWhitespace = onCharacters;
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

// One pass of the parser over the bytes, its events handed to `builder`.
ParseOutcome runParser(XmlBuilder& builder, const char* data, std::size_t size, bool decodedText,
                       QIODevice* device = nullptr)
{
    CurrentBuilderScope scope(&builder);
    xmlSAXHandler handler = makeHandler();
    ReadCursor cursor{data, size, 0, &builder, false, device};
    xmlParserCtxtPtr ctxt =
        xmlCreateIOParserCtxt(&handler, nullptr, readChunk, closeNothing, &cursor,
                              decodedText ? XML_CHAR_ENCODING_UTF8 : XML_CHAR_ENCODING_NONE);
    if (!ctxt)
        throw XmlError(QStringLiteral("No se pudo preparar la lectura del documento XML"));
    builder.ctxt = ctxt;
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

XmlDocument::XmlDocument()
{
    configureLibxml();
}

std::optional<QString> XmlDocument::wellFormednessError(const QByteArray& bytes)
{
    configureLibxml();
    XmlDocument unused;
    XmlBuilder checks(unused, static_cast<std::size_t>(bytes.size()), false);
    const ParseOutcome outcome =
        runParser(checks, bytes.constData(), static_cast<std::size_t>(bytes.size()), false);
    if (checks.overflowed())
        return overflowText(checks.byExpansion());
    if (outcome.wellFormed)
        return std::nullopt;
    return outcome.message;
}

std::optional<QString> XmlDocument::wellFormednessError(QIODevice& device, qint64 size)
{
    configureLibxml();
    XmlDocument unused;
    XmlBuilder checks(unused, static_cast<std::size_t>(std::max<qint64>(size, 0)), false);
    const ParseOutcome outcome = runParser(checks, nullptr, 0, false, &device);
    if (checks.overflowed())
        return overflowText(checks.byExpansion());
    if (outcome.wellFormed)
        return std::nullopt;
    return outcome.message;
}

void XmlDocument::clear()
{
    items_.clear();
    attrs_.clear();
    text_.clear();
    values_.clear();
    valueBits_.clear();
    valueRank_.clear();
    names_.assign(1, Span{0, 0});
    items_.shrink_to_fit();
    attrs_.shrink_to_fit();
    values_.shrink_to_fit();
    valueBits_.shrink_to_fit();
    valueRank_.shrink_to_fit();
    text_.shrink_to_fit();
    names_.shrink_to_fit();
}

XmlDocument::Id XmlDocument::appendItem(ItemKind kind)
{
    const auto id = static_cast<Id>(items_.size());
    items_.push_back(Item{static_cast<std::uint32_t>(kind), static_cast<std::uint32_t>(attrs_.size()), None});
    return id;
}

void XmlDocument::setName(Id id, std::uint32_t nameId)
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

void XmlDocument::linkChild(Id parent, Id lastChild, Id child)
{
    if (lastChild == None)
        items_[static_cast<std::size_t>(parent)].nameKind |= kHasChildren; // and the child is the next item
    else
        items_[static_cast<std::size_t>(lastChild)].nextSibling = child;
}

void XmlDocument::loadFromFile(const QString& path)
{
    clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw XmlError(
            QStringLiteral("No se puede abrir el archivo \"%1\": %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw XmlError(
            QStringLiteral("No se puede leer el archivo \"%1\": %2").arg(path, file.errorString()));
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

    XmlBuilder builder(*this, size);
    const auto [wellFormed, message] = runParser(builder, data, size, source == Source::Text);

    if (builder.overflowed()) {
        clear();
        throw XmlError(overflowText(builder.byExpansion()));
    }
    if (!wellFormed) {
        builder.closeOpenElements();
        throw XmlError(message);
    }
}

} // namespace kvo::xml
