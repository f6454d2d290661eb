// Points the user's configuration folder ($XDG_CONFIG_HOME) at a fresh temporary folder for a scope.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace kvo::test {

class ScopedConfigHome {
public:
    ScopedConfigHome() : had_(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")), old_(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8());
    }
    ~ScopedConfigHome()
    {
        if (had_)
            qputenv("XDG_CONFIG_HOME", old_);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    ScopedConfigHome(const ScopedConfigHome&) = delete;
    ScopedConfigHome& operator=(const ScopedConfigHome&) = delete;

    // A file of the program's folder in it (kvo/<name>).
    QString file(const QString& name) const
    {
        return QDir(dir_.path()).filePath(QStringLiteral("kvo/") + name);
    }
    // Writes a file of the program's folder.
    void write(const QString& name, const QByteArray& bytes) const
    {
        QDir().mkpath(QDir(dir_.path()).filePath(QStringLiteral("kvo")));
        QFile f(file(name));
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
    }
    // The bytes of a file of the program's folder (empty when absent).
    QByteArray read(const QString& name) const
    {
        QFile f(file(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    QTemporaryDir dir_;
    bool had_;
    QByteArray old_;
};

} // namespace kvo::test
