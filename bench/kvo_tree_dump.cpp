// kvo-tree-dump: prints the tree the program builds from an XML file, one node per line.
#include "tree_pipeline.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace kvo;

namespace {

// Backslash is doubled so that an escaped newline "\n" cannot be mistaken for a real backslash
// followed by n, and line breaks and tabs become two-character escapes, keeping each node on
// exactly one output line.
void printEscaped(std::string_view text, std::string& out)
{
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
}

// Prints a preorder walk with an explicit stack instead of recursion, so a very deep document
// cannot exhaust the call stack.
void printTree(const retrieval::TreeData& tree)
{
    std::string out;
    struct Frame {
        retrieval::TreeData::Node node;
        int depth;
    };
    std::vector<Frame> stack;
    // Pushed last to first, so popping yields the top-level nodes in their own order; children are
    // pushed the same way below.
    for (int i = tree.topLevelCount() - 1; i >= 0; --i)
        stack.push_back({tree.topLevel(i), 0});
    while (!stack.empty()) {
        const Frame f = stack.back();
        stack.pop_back();
        // Two spaces a level: a node at depth 3 is indented by 6 spaces.
        out.append(static_cast<std::size_t>(f.depth) * 2, ' ');
        printEscaped(tree.text(f.node), out);
        out += '\n';
        for (int i = tree.childCount(f.node) - 1; i >= 0; --i)
            stack.push_back({tree.child(f.node, i), f.depth + 1});
        // Output is flushed once the buffer passes 1 << 20 = 1,048,576 bytes, bounding memory on
        // huge trees while keeping writes large.
        if (out.size() > (1 << 20)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    // Writes whatever the last partial buffer holds, which may be nothing.
    std::fwrite(out.data(), 1, out.size(), stdout);
}

} // namespace

int main(int argc, char** argv)
{
    const auto args = bench::parseTreeArgs(argc, argv, false);
    if (!args) {
        std::fprintf(
            stderr,
            "uso: kvo-tree-dump [--mode CODIGO] [--no-procesado] [--filter MONEDA] [--top TEXTO] FICHERO\n");
        return 2;
    }
    xml::XmlDocument doc;
    int status = 0;
    try {
        doc.loadFromFile(args->file);
    } catch (const xml::XmlError& e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        status = 1;
    }
    printTree(bench::buildTree(doc, *args));
    // Flushed before returning, so the fwrite output is complete before the process ends.
    std::fflush(stdout);
    return status;
}
