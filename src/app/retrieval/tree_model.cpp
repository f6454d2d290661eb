// The compact tree and its Qt model.
#include "app/retrieval/tree_model.h"

#include <QHeaderView>
#include <algorithm>
#include <limits>
#include <stdexcept>

namespace kvo::retrieval {

TreeData::Node TreeData::addNode(Node parent, std::string_view text)
{
    if (nodes_.size() >= static_cast<std::size_t>(std::numeric_limits<Node>::max()) ||
        text_.size() + text.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("el árbol es demasiado grande");
    const Node id = static_cast<Node>(nodes_.size());
    std::int32_t row;
    if (parent == NoParent) {
        row = static_cast<std::int32_t>(topLevel_.size());
        topLevel_.push_back(id);
    } else {
        row = nodes_[static_cast<std::size_t>(parent)].childCount++;
    }
    nodes_.push_back(Entry{parent, row, 0, 0, static_cast<std::uint32_t>(text_.size()),
                           static_cast<std::uint32_t>(text.size())});
    text_.append(text);
    return id;
}

void TreeData::reserve(std::size_t nodes, std::size_t textBytes)
{
    nodes_.reserve(nodes_.size() + nodes);
    text_.reserve(text_.size() + textBytes);
}

void TreeData::finish()
{
    // Children of one node become one run of children_, in row order: a counting sort by parent.
    std::int32_t next = 0;
    for (Entry& e : nodes_) {
        e.firstChild = next;
        next += e.childCount;
    }
    children_.assign(static_cast<std::size_t>(next), NoParent);
    const Node count = static_cast<Node>(nodes_.size());
    // A parent always comes before its children, so depths come in one pass.
    std::vector<std::int32_t> depth(nodes_.size(), 0);
    maxDepth_ = 0;
    for (Node n = 0; n < count; ++n) {
        const auto i = static_cast<std::size_t>(n);
        const Entry& e = nodes_[i];
        if (e.parent == NoParent)
            continue;
        const auto p = static_cast<std::size_t>(e.parent);
        children_[static_cast<std::size_t>(nodes_[p].firstChild + e.row)] = n;
        depth[i] = depth[p] + 1;
        maxDepth_ = std::max(maxDepth_, depth[i]);
    }
}

void setupTreeView(QTreeView& view, TreeModel& model)
{
    view.setModel(&model);
    view.setUniformRowHeights(true);
    view.setHeaderHidden(true);
    view.header()->setStretchLastSection(false);
    view.header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    view.setTextElideMode(Qt::ElideNone);
}

bool expandWholeTree(QTreeView& view, const TreeModel& model)
{
    if (model.tree().maxDepth() < expandDepthLimit) {
        view.expandAll();
        return true;
    }
    view.expandToDepth(expandDepthLimit - 1);
    return false;
}

void TreeModel::setTree(TreeData tree)
{
    beginResetModel();
    tree_ = std::move(tree);
    endResetModel();
}

QString TreeModel::text(const QModelIndex& index) const
{
    if (!index.isValid())
        return {};
    return QString::fromUtf8(tree_.text(static_cast<TreeData::Node>(index.internalId())));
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
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    return text(index);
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
