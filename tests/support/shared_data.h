// Where the real published documents live for tests (absent on some machines: tests then skip).
#pragma once

#include <QDir>
#include <QString>

namespace kvo::test {

// The folder of real ECB documents, or an empty string when this machine has none.
inline QString ecbDataDir()
{
    const QString root = qEnvironmentVariable("KVO_SHARED_DATA");
    if (root.isEmpty())
        return {};
    const QDir dir(root + QStringLiteral("/ecb"));
    return dir.exists() ? dir.absolutePath() : QString();
}

} // namespace kvo::test
