// The grid's row paste on any clipboard text: line splitting, line quoting, item splitting and the
// assignment of items to fields, through the positional and the named paste into a small dataset.
// The first byte chooses the paste and the delimiter; the rest is the clipboard's text (UTF-8).
#include "fuzz_support.h"

#include "grid/client_dataset_grid.h"
#include "grid/clipboard_text.h"
#include "platform/data/data_source.h"
#include "platform/data/dataset.h"
#include "platform/ui/desktop_services.h"
#include "platform/user_error.h"

#include <QDate>
#include <cstdlib>

using namespace kvo;

namespace {

// The named paste reports a value it cannot assign in a message box: here it goes nowhere.
class SilentDesktop final : public ui::DesktopServices {
public:
    void showMessage(ui::MessageKind, const QString&, QWidget*) override {}
    bool askYesNo(const QString&, QWidget*) override { return false; }
    std::optional<QString> openFileName(const QString&, QWidget*) override { return std::nullopt; }
    std::optional<QString> saveFileName(const QString&, QWidget*, const ui::SaveSuggestion&) override
    {
        return std::nullopt;
    }
    bool openUrl(const QUrl&) override { return false; }
    void pushBusyCursor() override {}
    void popBusyCursor() override {}
};

struct Fixture {
    Fixture()
    {
        ds.addField(QStringLiteral("ID"), data::ftInteger)->setProviderFlags(data::pfInKey);
        ds.addField(QStringLiteral("NOMBRE"), data::ftString, 20);
        ds.addField(QStringLiteral("CANT"), data::ftSmallint);
        ds.addField(QStringLiteral("IMPORTE"), data::ftFloat);
        ds.addField(QStringLiteral("FECHA"), data::ftDate);
        ds.addField(QStringLiteral("GRANDE"), data::ftLargeint);
        ds.addField(QStringLiteral("NOTA"), data::ftString, 5)->setReadOnly(true);
        ds.setLocale(QLocale(QLocale::Spanish, QLocale::Spain));
        ds.open();
        ds.appendRecord({1, "Ana", 3, 10.5, QDate(2024, 2, 29), 7, QVariant()});
        grid.setDataSource(&source);
    }
    SilentDesktop desktop;
    ui::ScopedDesktopServices scope{desktop};
    data::Dataset ds;
    data::DataSource source{&ds};
    grid::TClientDataSetGrid grid;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kvo::fuzz::ensureApplication();
    const fuzz::DeliverPostedEvents deliverPostedEvents;
    static Fixture* f = new Fixture;
    if (size == 0)
        return 0;
    static const QChar delimiters[] = {QLatin1Char('\t'), QLatin1Char(';'), QLatin1Char(','),
                                       QLatin1Char(' ')};
    f->grid.setDelimClipBoard(delimiters[(data[0] >> 1) % 4]);
    const bool named = data[0] & 1;
    grid::putTextOnClipBoard(
        QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1)));
    const int before = f->ds.recordCount();
    try {
        if (named)
            f->grid.PegarLineasPorNombreCampo();
        else
            f->grid.PegarLineasDuplicar();
    } catch (const UserError&) {
        // The paste's own errors (a short line, a value the field refuses) end it with a message.
    }
    // What was pasted goes, so every input starts from the same one record.
    f->ds.cancel();
    if (f->ds.recordCount() < before)
        std::abort(); // a paste only ever adds records
    while (f->ds.recordCount() > 1) {
        f->ds.last();
        f->ds.deleteRecord();
    }
    return 0;
}
