// The compact tree and its Qt model.
#include "app/retrieval/tree_model.h"

#include "app/retrieval/shown_text.h"

#include <QEvent>
#include <QHeaderView>
#include <algorithm>
#include <limits>
#include <stdexcept>

namespace kvo::retrieval {

TreeData::Node TreeData::addNodeApart(Node parent, std::string_view text, std::size_t codeLength)
{
    const Node id = appendEntry(parent, text.size());
    text_.append(text);
    if (codeLength > 0)
        setCurrencyCodeLength(id, codeLength);
    return id;
}

TreeData::Node TreeData::addNode(Node parent, std::initializer_list<std::string_view> parts)
{
    std::size_t size = 0;
    for (const std::string_view part : parts)
        size += part.size();
    const Node id = appendEntry(parent, size);
    for (const std::string_view part : parts)
        text_.append(part);
    return id;
}

TreeData::Node TreeData::appendEntry(Node parent, std::size_t textSize)
{
    if (finished_)
        throw std::logic_error("el árbol ya está terminado");
    if (nodes_.size() >= static_cast<std::size_t>(std::numeric_limits<Node>::max()) ||
        text_.size() + textSize > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("el árbol es demasiado grande");
    const Node id = static_cast<Node>(nodes_.size());
    if (parent == NoParent)
        topLevel_.push_back(id);
    else
        ++nodes_[static_cast<std::size_t>(parent)].children;
    const std::size_t nodeEnd = (nodes_.size() + 1) * sizeof(Entry);
    const std::size_t nodeRoom = nodes_.capacity() * sizeof(Entry);
    nodesPaging_.beforeWriting(nodes_.data(), nodeEnd, nodeRoom,
                               [&] { return expectedBytes(nodeEnd, nodeRoom); });
    nodes_.push_back(Entry{parent, 0, static_cast<std::uint32_t>(text_.size())});
    const std::size_t textEnd = text_.size() + textSize + 1; // and the string's terminating null
    const std::size_t textRoom = text_.capacity() + 1;
    textPaging_.beforeWriting(text_.data(), textEnd, textRoom,
                              [&] { return expectedBytes(textEnd, textRoom); });
    // The next nodes may skip the checks above up to where the room and its decided paging end.
    nodesReady_ = std::min({nodes_.capacity(), nodesPaging_.decided() / sizeof(Entry),
                            static_cast<std::size_t>(std::numeric_limits<Node>::max())});
    textReady_ = std::min({text_.capacity(), textPaging_.decided() - 1,
                           static_cast<std::size_t>(std::numeric_limits<std::uint32_t>::max())});
    return id;
}

void TreeData::reserve(std::size_t nodes, std::size_t textBytes)
{
    nodes_.reserve(nodes_.size() + nodes);
    text_.reserve(text_.size() + textBytes);
    // The arrays may have moved: the next node decides their paging again.
    nodesReady_ = 0;
    textReady_ = 0;
}

void TreeData::growCodeLengths(std::size_t i, std::size_t length)
{
    if (length == 0)
        return;
    // Once for the whole tree when its size was reserved, as one currency node follows another all
    // through a large tree; by steps otherwise.
    const std::size_t size = std::max({i + 1, nodes_.capacity(), codeLength_.size() * 2});
    codeLength_.reserve(size);
    memory::prepareRoom(codeLength_.data() + codeLength_.size(), size - codeLength_.size());
    codeLength_.resize(size, 0);
    codeLength_[i] = static_cast<std::uint8_t>(std::min<std::size_t>(length, 255));
}

int TreeData::row(Node n) const
{
    const Node p = parent(n);
    const Node* first;
    const Node* last;
    if (p == NoParent) {
        first = topLevel_.data();
        last = first + topLevel_.size();
    } else {
        first = children_.data() + nodes_[static_cast<std::size_t>(p)].children;
        last = children_.data() + childrenEnd(p);
    }
    return static_cast<int>(std::lower_bound(first, last, n) - first);
}

void TreeData::finish()
{
    if (finished_)
        return;
    finished_ = true;
    nodesReady_ = 0;
    textReady_ = 0;
    // Room left for nodes that did not come is given back when it is worth a copy of the rest.
    if (codeLength_.size() > nodes_.size() + nodes_.size() / 4) {
        codeLength_.resize(nodes_.size());
        codeLength_.shrink_to_fit();
    }
    // Children of one node become one run of children_, in row order: a counting sort by parent. The
    // counts become the runs' starts; filling moves each start to the next node's, so that one step
    // back puts them in place without a second array.
    std::uint32_t next = 0;
    for (Entry& e : nodes_) {
        const std::uint32_t count = e.children;
        e.children = next;
        next += count;
        parents_ += count > 0 ? 1 : 0;
    }
    // The runs are written all over the array at once: the whole of it is known, and paged, first.
    children_.reserve(next);
    const std::size_t childrenBytes = next * sizeof(Node);
    for (std::size_t at = 1; at <= childrenBytes; at = childrenPaging_.decided() + 1)
        childrenPaging_.decide(children_.data(), at, children_.capacity() * sizeof(Node), childrenBytes);
    children_.assign(next, NoParent);
    const Node count = static_cast<Node>(nodes_.size());
    for (Node n = 0; n < count; ++n)
        if (const Node p = nodes_[static_cast<std::size_t>(n)].parent; p != NoParent)
            children_[nodes_[static_cast<std::size_t>(p)].children++] = n;
    for (std::size_t i = nodes_.size(); i-- > 1;)
        nodes_[i].children = nodes_[i - 1].children;
    if (!nodes_.empty())
        nodes_[0].children = 0;
    // No node comes after this: what large pages hold beyond the arrays' ends goes back.
    memory::releaseUnusedRoom(nodes_.data(), nodes_.size() * sizeof(Entry),
                              nodes_.capacity() * sizeof(Entry));
    memory::releaseUnusedRoom(text_.data(), text_.size() + 1, text_.capacity() + 1);
}

int TreeData::maxDepth() const
{
    if (maxDepth_ >= 0 || !finished_)
        return std::max(maxDepth_, 0);
    // A walk down from each top-level node; only the path walked is kept.
    int deepest = 0;
    struct Step {
        std::uint32_t next, end; // the children of the node still to visit, in children_
    };
    std::vector<Step> path;
    for (const Node top : topLevel_) {
        path.push_back({nodes_[static_cast<std::size_t>(top)].children, childrenEnd(top)});
        while (!path.empty()) {
            Step& step = path.back();
            if (step.next == step.end) {
                path.pop_back();
                continue;
            }
            const Node c = children_[step.next++];
            path.push_back({nodes_[static_cast<std::size_t>(c)].children, childrenEnd(c)});
            deepest = std::max(deepest, static_cast<int>(path.size()) - 1);
        }
    }
    maxDepth_ = deepest;
    return deepest;
}

void setupTreeView(QTreeView& view, TreeModel& model)
{
    view.setModel(&model);
    view.setUniformRowHeights(true);
    view.setHeaderHidden(true);
    view.header()->setStretchLastSection(false);
    // The column's width is set by TreeColumnFit: the header's own fitting measures only the rows
    // around the visible ones and so cuts longer texts further down short.
    view.header()->setSectionResizeMode(0, QHeaderView::Fixed);
    view.setTextElideMode(Qt::ElideNone);
    if (!view.findChild<TreeColumnFit*>(QString(), Qt::FindDirectChildrenOnly))
        new TreeColumnFit(view, model);
}

namespace {
void fitColumn(QTreeView& view, TreeColumnFit::Shown shown)
{
    if (auto* fit = view.findChild<TreeColumnFit*>(QString(), Qt::FindDirectChildrenOnly))
        fit->fit(shown);
}
} // namespace

bool expandWholeTree(QTreeView& view, const TreeModel& model)
{
    bool whole = true;
    if (model.tree().maxDepth() < expandDepthLimit) {
        view.expandAll();
    } else {
        view.expandToDepth(expandDepthLimit - 1);
        whole = false;
    }
    fitColumn(view, TreeColumnFit::Shown::Everything);
    return whole;
}

void collapseWholeTree(QTreeView& view)
{
    view.collapseAll();
    fitColumn(view, TreeColumnFit::Shown::TopLevelOnly);
}

// ---- column fit ----

namespace {
// Room for what the widths of single characters leave out (kerning, rounding).
constexpr int kSlack = 2;
} // namespace

TreeColumnFit::TreeColumnFit(QTreeView& view, TreeModel& model) : QObject(&view), view_(view), model_(model)
{
    connect(&model_, &QAbstractItemModel::modelReset, this, [this] {
        forget();
        fit();
    });
    connect(&view_, &QTreeView::expanded, this, &TreeColumnFit::scheduleFit);
    connect(&view_, &QTreeView::collapsed, this, &TreeColumnFit::scheduleFit);
    view_.installEventFilter(this);
    fit();
}

bool TreeColumnFit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &view_ && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)) {
        forget();
        scheduleFit();
    }
    return QObject::eventFilter(watched, event);
}

void TreeColumnFit::scheduleFit()
{
    // A burst of expansions (a whole branch opened from the keyboard) fits once.
    if (pending_)
        return;
    pending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (pending_)
                fit();
        },
        Qt::QueuedConnection);
}

void TreeColumnFit::fit(Shown shown)
{
    pending_ = false;
    const int width = neededWidth(shown);
    if (view_.header()->count() > 0 && view_.header()->sectionSize(0) != width)
        view_.header()->resizeSection(0, width);
}

void TreeColumnFit::forget()
{
    prepared_ = false;
    parents_.clear();
    parents_.shrink_to_fit();
    widestTop_ = TreeData::NoParent;
}

void TreeColumnFit::prepare()
{
    if (prepared_)
        return;
    prepared_ = true;
    const QFontMetrics metrics(view_.font());
    const int wide = metrics.horizontalAdvance(QLatin1Char('W'));
    for (int b = 0; b < 256; ++b) {
        if (b < 0x80)
            advance_[static_cast<std::size_t>(b)] = metrics.horizontalAdvance(QChar(b));
        else if (b < 0xC0)
            advance_[static_cast<std::size_t>(b)] = 0; // the rest of a character already counted
        else
            advance_[static_cast<std::size_t>(b)] = wide;
    }
    const TreeData& tree = model_.tree();
    const auto count = static_cast<TreeData::Node>(tree.size());
    // Written once into room made ready for the whole list, rather than grown and copied page by page.
    parents_.clear();
    parents_.reserve(tree.parentCount());
    memory::prepareRoom(parents_.data(), tree.parentCount() * sizeof(Parent));
    for (TreeData::Node n = tree.nextParent(0); n < count; n = tree.nextParent(n + 1)) {
        // A parent is built before its children, so its own parent is already listed.
        std::int32_t slot = -1;
        std::int32_t depth = 0;
        if (const TreeData::Node p = tree.parent(n); p != TreeData::NoParent) {
            const auto it =
                std::lower_bound(parents_.begin(), parents_.end(), p,
                                 [](const Parent& e, TreeData::Node node) { return e.node < node; });
            slot = static_cast<std::int32_t>(it - parents_.begin());
            depth = it->depth + 1;
        }
        parents_.push_back({n, slot, depth, TreeData::NoParent, 0});
    }
    topEstimate_ = -1;
    for (int r = 0; r < tree.topLevelCount(); ++r) {
        const int e = estimate(tree.text(tree.topLevel(r)));
        if (e > topEstimate_) {
            topEstimate_ = e;
            widestTop_ = tree.topLevel(r);
        }
    }
}

int TreeColumnFit::estimate(std::string_view text) const
{
    const auto sum = [this](std::string_view bytes) {
        int width = 0;
        for (const char c : bytes)
            width += advance_[static_cast<unsigned char>(c)];
        return width;
    };
    const ShownPart part = shownPart(text);
    if (part.more == 0)
        return sum(text);
    return sum(shownText(text).toUtf8().toStdString());
}

int TreeColumnFit::neededWidth(Shown shown)
{
    const TreeData& tree = model_.tree();
    if (tree.topLevelCount() == 0)
        return 0;
    prepare();
    const int indent = view_.indentation();
    const int root = view_.rootIsDecorated() ? 1 : 0;
    // The widest shown node by the widths of its characters, its indentation included. Only that one
    // is measured by the view: the estimates differ from the measures by the same margins, apart from
    // kerning and rounding, which the slack covers.
    TreeData::Node best = widestTop_;
    int bestLevel = root;
    int bestValue = indent * root + topEstimate_;
    if (shown != Shown::TopLevelOnly) {
        // Open parents, in building order: a parent's own parent comes first, so "shown" is known.
        std::vector<char> open(parents_.size(), 0);
        for (std::size_t i = 0; i < parents_.size(); ++i) {
            Parent& p = parents_[i];
            if (p.parentSlot >= 0 && !open[static_cast<std::size_t>(p.parentSlot)])
                continue;
            const bool isOpen = shown == Shown::Everything ? p.depth < expandDepthLimit
                                                           : view_.isExpanded(model_.indexOf(p.node));
            if (!isOpen)
                continue;
            open[i] = 1;
            if (p.widestChild == TreeData::NoParent) {
                p.childEstimate = -1;
                for (int r = 0; r < tree.childCount(p.node); ++r) {
                    const TreeData::Node child = tree.child(p.node, r);
                    const int e = estimate(tree.text(child));
                    if (e > p.childEstimate) {
                        p.childEstimate = e;
                        p.widestChild = child;
                    }
                }
            }
            const int level = p.depth + 1 + root;
            if (indent * level + p.childEstimate > bestValue) {
                bestValue = indent * level + p.childEstimate;
                best = p.widestChild;
                bestLevel = level;
            }
        }
    }
    return indent * bestLevel + view_.sizeHintForIndex(model_.indexOf(best)).width() + kSlack;
}

void TreeModel::setTree(TreeData tree)
{
    tree.finish();
    beginResetModel();
    tree_ = std::move(tree);
    endResetModel();
}

QString TreeModel::text(const QModelIndex& index) const
{
    if (!index.isValid())
        return {};
    return shownText(tree_.text(static_cast<TreeData::Node>(index.internalId())));
}

QModelIndex TreeModel::indexOf(TreeData::Node node) const
{
    return createIndex(tree_.row(node), 0, static_cast<quintptr>(node));
}

QModelIndex TreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid()) {
        if (row >= tree_.topLevelCount())
            return {};
        return createIndex(row, 0, static_cast<quintptr>(tree_.topLevel(row)));
    }
    const auto p = static_cast<TreeData::Node>(parent.internalId());
    if (row >= tree_.childCount(p))
        return {};
    return createIndex(row, 0, static_cast<quintptr>(tree_.child(p, row)));
}

QModelIndex TreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    const TreeData::Node p = tree_.parent(static_cast<TreeData::Node>(child.internalId()));
    if (p == TreeData::NoParent)
        return {};
    return createIndex(tree_.row(p), 0, static_cast<quintptr>(p));
}

int TreeModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return tree_.topLevelCount();
    if (parent.column() != 0)
        return 0;
    return tree_.childCount(static_cast<TreeData::Node>(parent.internalId()));
}

int TreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool TreeModel::hasChildren(const QModelIndex& parent) const
{
    return rowCount(parent) > 0;
}

QVariant TreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return text(index);
    if (role == Qt::ToolTipRole) {
        const std::string_view code = tree_.currencyCode(static_cast<TreeData::Node>(index.internalId()));
        if (code.empty())
            return {};
        const QString c = QString::fromUtf8(code);
        return currencyHint_ ? currencyHint_(c) : c;
    }
    return {};
}

Qt::ItemFlags TreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Leaves say so: expanding the whole tree then skips them instead of recording each one as
    // expanded (a persistent index apiece), which costs more time and memory than the tree itself.
    if (tree_.childCount(static_cast<TreeData::Node>(index.internalId())) == 0)
        f |= Qt::ItemNeverHasChildren;
    return f;
}

} // namespace kvo::retrieval
