// GoogleTest main for every test executable: an offscreen QApplication with the program's title.
#include <QApplication>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

// Every test starts as a new user would: an empty configuration folder of its own, so no test reads
// what another one (or the user running the suite) left there. A test may set XDG_CONFIG_HOME itself.
class FreshConfigurationFolder : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override
    {
        folder_ = std::make_unique<QTemporaryDir>();
        if (folder_->isValid())
            qputenv("XDG_CONFIG_HOME", folder_->path().toUtf8());
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        qunsetenv("XDG_CONFIG_HOME");
        folder_.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> folder_;
};

// Every test starts with an empty cache folder of its own: a document one test downloaded must not
// be kept for the next (where it would turn a failure into an offer of the copy), nor land in the
// cache of the user who runs the tests.
class FreshCacheFolder final : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override
    {
        folder_.emplace();
        qputenv("XDG_CACHE_HOME", folder_->path().toUtf8());
    }
    void OnTestEnd(const ::testing::TestInfo&) override { folder_.reset(); }

private:
    std::optional<QTemporaryDir> folder_;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Peltrix Kvo: Consulta de datos en Internet"));
    // Tests that depend on number formats set their own locale; the default is fixed so results do not
    // depend on the machine.
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshConfigurationFolder);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshCacheFolder);
    return RUN_ALL_TESTS();
}
