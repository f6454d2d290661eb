// The program's modules as their loader meets them in a test: a module file beside the test program for
// one case, and the failures the loader must report for every module.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <vector>

namespace kvo::test {

// Where the loader looks first: beside the running program.
inline QString moduleBesideProgram(const QString& fileName)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(fileName);
}

// A module file as one case has it: `bytes` written beside the test program (nothing when empty), and
// removed when the case ends.
class ModuleFileForCase {
public:
    ModuleFileForCase(const QString& fileName, const QByteArray& bytes) : file_(moduleBesideProgram(fileName))
    {
        if (!bytes.isEmpty() && file_.open(QIODevice::WriteOnly)) {
            file_.write(bytes);
            file_.close();
        }
    }
    ~ModuleFileForCase() { file_.remove(); }
    ModuleFileForCase(const ModuleFileForCase&) = delete;
    ModuleFileForCase& operator=(const ModuleFileForCase&) = delete;

private:
    QFile file_;
};

struct ModuleFailure {
    const char* name;
    QByteArray moduleBytes; // empty: no module anywhere
    QString saysWhy;        // what the message names
};

// A module missing everywhere, and one beside the program that is not a library.
inline std::vector<ModuleFailure> moduleFailures(const QString& fileName)
{
    return {
        {"missing", {}, QStringLiteral("no se encuentra ")},
        {"not a library", QByteArrayLiteral("not an ELF file"), moduleBesideProgram(fileName)},
    };
}

} // namespace kvo::test
