// What the tree tools share: their command line and the program's own conversion into the tree.
#pragma once

#include "app/retrieval/tree_model.h"
#include "app/retrieval/xml_tree_conversion.h"
#include "platform/xml/xml_document.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

namespace kvo::bench {

struct TreeArgs {
    QString file;
    QString mode; // the row's processing code
    bool noProcesado = false;
    bool filter = false;
    QString filterText;
    QString top = QStringLiteral("TOP");
    bool expand = false;
    // The charset a server's answer declares (tree bench only): the body is then decoded by it and the
    // text read, as the fetch command does, instead of the bytes.
    QByteArray charset;
    // The file read as the program opens a local document, into room of its own (rates bench only),
    // instead of as a downloaded body grows, in a QByteArray.
    bool local = false;
};

// The whole file; nothing, after saying why on the error output, when it cannot be read.
inline std::optional<QByteArray> readWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "No se puede abrir el archivo: %s\n", file.errorString().toUtf8().constData());
        return std::nullopt;
    }
    return file.readAll();
}

// The same read in one go into room of its own, as the program reads a local file.
inline std::optional<memory::LargeBuffer> readWholeFileToRoom(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "No se puede abrir el archivo: %s\n", file.errorString().toUtf8().constData());
        return std::nullopt;
    }
    memory::LargeBuffer bytes(static_cast<std::size_t>(std::max<qint64>(file.size(), 0)));
    if (file.read(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
        std::fprintf(stderr, "No se puede leer el archivo: %s\n", file.errorString().toUtf8().constData());
        return std::nullopt;
    }
    return bytes;
}

// Parses the options both tools know; nothing on a bad command line.
inline std::optional<TreeArgs> parseTreeArgs(int argc, char** argv, bool allowExpand)
{
    TreeArgs a;
    for (int i = 1; i < argc; ++i) {
        const char* s = argv[i];
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(s, "--mode") == 0 && hasValue)
            a.mode = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(s, "--no-procesado") == 0)
            a.noProcesado = true;
        else if (std::strcmp(s, "--filter") == 0 && hasValue) {
            a.filter = true;
            a.filterText = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(s, "--top") == 0 && hasValue)
            a.top = QString::fromLocal8Bit(argv[++i]);
        else if (allowExpand && std::strcmp(s, "--expand") == 0)
            a.expand = true;
        else if (allowExpand && std::strcmp(s, "--charset") == 0 && hasValue)
            a.charset = argv[++i];
        else if (!allowExpand && std::strcmp(s, "--local") == 0)
            a.local = true;
        else if (s[0] == '-' && s[1] == '-')
            return std::nullopt;
        else if (a.file.isEmpty())
            a.file = QString::fromLocal8Bit(s);
        else
            return std::nullopt;
    }
    if (a.file.isEmpty())
        return std::nullopt;
    return a;
}

// The program's tree view, shown (empty) before a document comes, as the window is when the user
// fetches one.
inline void showTreeView(QTreeView& view, retrieval::TreeModel& model)
{
    retrieval::setupTreeView(view, model);
    view.resize(780, 280);
    view.show();
    QApplication::processEvents();
}

// The tree the fetch command builds: the top node, and the root element converted under it.
inline retrieval::TreeData buildTree(const xml::XmlDocument& doc, const TreeArgs& a)
{
    retrieval::ConversionOptions options;
    options.mode = retrieval::conversionModeFor(a.mode, a.noProcesado);
    options.filterChecked = a.filter;
    options.filterText = a.filterText;
    retrieval::TreeData tree;
    const auto top = tree.addNode(retrieval::TreeData::NoParent, a.top.toStdString());
    retrieval::XmlTreeConversion(doc, tree, options).convert(doc.root(), top);
    tree.finish();
    return tree;
}

} // namespace kvo::bench
