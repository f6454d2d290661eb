// GoogleTest main for every test executable: an offscreen QApplication with the program's title.
#include <QApplication>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace {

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
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshCacheFolder);
    return RUN_ALL_TESTS();
}
