// The filter language on any text: parsed, and when accepted evaluated on every record of a small
// dataset (filtered walk and the finds), under both number formats.
#include "fuzz_support.h"

#include "platform/data/database_error.h"
#include "platform/data/dataset.h"

#include <QDate>
#include <cstdlib>
#include <memory>

using namespace kvo::data;

namespace {

Dataset& people()
{
    static Dataset* ds = [] {
        auto* d = new Dataset;
        d->addField(QStringLiteral("ID"), ftInteger, 0, false);
        d->addField(QStringLiteral("NOMBRE"), ftString, 20, false);
        d->addField(QStringLiteral("CIUDAD"), ftString, 20, false);
        d->addField(QStringLiteral("IMPORTE"), ftFloat, 0, false);
        d->addField(QStringLiteral("FECHA"), ftDate, 0, false);
        d->addField(QStringLiteral("GRANDE"), ftLargeint, 0, false);
        d->open();
        d->appendRecord({1, "Ana", "Madrid", 10.5, QDate(2024, 2, 29), Q_INT64_C(9007199254740993)});
        d->appendRecord({2, "luis", "Sevilla", 2.5, QDate(1999, 1, 4), -1});
        d->appendRecord({3, QString::fromUtf8("Óscar"), "Madrid", QVariant(), QVariant(), QVariant()});
        d->appendRecord({4, "ana", "Bilbao", 17.0, QDate(2026, 7, 6), 0});
        d->appendRecord({5, "Bea", QVariant(), 7.0, QDate(2000, 12, 31), 42});
        d->appendRecord({6, "O'Neil", "Sevilla", -2.5, QDate(1970, 1, 1), 7});
        return d;
    }();
    return *ds;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kvo::fuzz::ensureApplication();
    Dataset& ds = people();
    ds.setLocale(size % 2 ? QLocale(QLocale::English, QLocale::UnitedStates)
                          : QLocale(QLocale::Spanish, QLocale::Spain));
    const QString expression =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        ds.setFilter(expression);
    } catch (const DatabaseError&) {
        if (ds.filter() == expression && !expression.isEmpty())
            std::abort(); // a refused expression must not be kept
        return 0;
    }
    try {
        ds.setFiltered(true);
        int shown = 0;
        for (ds.first(); !ds.eof(); ds.next())
            ++shown;
        ds.setFiltered(false);
        int found = 0;
        for (bool more = ds.findFirst(); more; more = ds.findNext())
            if (++found > 6)
                std::abort(); // the finds walk forward and end
        if (found != shown)
            std::abort(); // the filtered view and the finds agree on which records match
    } catch (const DatabaseError&) {
        // An expression can still fail on a record (a conversion); it ends with its message.
        ds.setFiltered(false);
    }
    ds.setFilter(QString());
    return 0;
}
