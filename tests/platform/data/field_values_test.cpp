// Values of fields: text forms in the user's locale, null readings, conversion errors, display formats.
#include "dataset_builders.h"

#include "platform/data/dataset.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace kvo::data;
using kvo::test::makeDataset;

namespace {

std::unique_ptr<Dataset> typedDataset()
{
    auto ds = makeDataset({{"S", ftString, 5},
                           {"I", ftInteger},
                           {"SI", ftSmallint},
                           {"W", ftWord},
                           {"F", ftFloat},
                           {"C", ftCurrency},
                           {"B", ftBoolean},
                           {"D", ftDate},
                           {"DT", ftDateTime},
                           {"M", ftMemo}});
    ds->append();
    return ds;
}

} // namespace

TEST(FieldValues, NullReadsAsZeroAndEmpty)
{
    auto ds = typedDataset();
    for (Field* f : ds->fields()) {
        SCOPED_TRACE(f->fieldName().toStdString());
        EXPECT_TRUE(f->isNull());
        EXPECT_EQ(f->asString(), QString());
        EXPECT_FALSE(f->asVariant().isValid());
        if (f->isNumeric()) {
            EXPECT_EQ(f->asInteger(), 0);
            EXPECT_EQ(f->asFloat(), 0.0);
        }
    }
}

TEST(FieldValues, NumbersAsTextFollowTheLocale)
{
    struct Case {
        const char* locale;
        const char* field;
        const char* input;
        const char* text;
        double number;
    };
    const Case cases[] = {
        {"es_ES", "F", "1234,5", "1234,5", 1234.5},
        {"es_ES", "F", "1.234,5", "1234,5", 1234.5}, // thousands separators are accepted
        {"es_ES", "F", "-0,25", "-0,25", -0.25},
        {"en_US", "F", "1234.5", "1234.5", 1234.5},
        {"en_US", "F", "1,234.5", "1234.5", 1234.5},
        {"es_ES", "I", "1.234", "1234", 1234},
        {"es_ES", "I", " 42 ", "42", 42},
        {"es_ES", "C", "2,50", "2,5", 2.5},
        {"es_ES", "B", "Verdadero", "True", 1},
        {"es_ES", "B", "0", "False", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.field + " " + c.input);
        auto ds = typedDataset();
        ds->setLocale(QLocale(QString::fromLatin1(c.locale)));
        Field* f = ds->fieldByName(QString::fromLatin1(c.field));
        f->setAsString(QString::fromUtf8(c.input));
        EXPECT_EQ(f->asString(), QString::fromUtf8(c.text));
        EXPECT_DOUBLE_EQ(f->asFloat(), c.number);
    }
}

// Every numeric kind reads a text by one rule: the locale's decimal separator, and its thousands
// separator only in well-formed groups (one to three digits, then groups of three). A separator
// anywhere else makes the text no number, never a silently different one.
TEST(FieldValues, ThousandsSeparatorsCountOnlyInWellFormedGroups)
{
    const char* const kinds[] = {"SI", "I", "F", "C"};
    struct Case {
        const char* locale;
        const char* input;
        const char* texts[4]; // per kind above; nullptr when the text is refused
    };
    const Case cases[] = {
        {"es_ES", "1.234", {"1234", "1234", "1234", "1234"}},
        {"es_ES", "-1.234", {"-1234", "-1234", "-1234", "-1234"}},
        {"es_ES", "1.234,50", {nullptr, nullptr, "1234,5", "1234,5"}},
        {"es_ES", "12.345.678,5", {nullptr, nullptr, "12345678,5", "12345678,5"}},
        {"es_ES", "12.345.678", {nullptr, "12345678", "12345678", "12345678"}}, // past a small integer
        {"es_ES", "12.34", {nullptr, nullptr, nullptr, nullptr}},
        {"es_ES", "1.5", {nullptr, nullptr, nullptr, nullptr}},
        {"es_ES", "0.500", {nullptr, nullptr, nullptr, nullptr}}, // a group never starts with a zero
        {"es_ES", "1.2345", {nullptr, nullptr, nullptr, nullptr}},
        {"es_ES", "1234.567", {nullptr, nullptr, nullptr, nullptr}},
        {"es_ES", "1,234.5", {nullptr, nullptr, nullptr, nullptr}},
        {"es_ES", "1,234", {nullptr, nullptr, "1,234", "1,234"}},
        {"de_DE", "12.345,5", {nullptr, nullptr, "12345,5", "12345,5"}},
        {"de_DE", "1.5", {nullptr, nullptr, nullptr, nullptr}},
        {"en_US", "1,234.5", {nullptr, nullptr, "1234.5", "1234.5"}},
        {"en_US", "1,234", {"1234", "1234", "1234", "1234"}},
        {"en_US", "12,34", {nullptr, nullptr, nullptr, nullptr}},
        {"en_US", "1.5", {nullptr, nullptr, "1.5", "1.5"}},
        {"en_US", "1,5", {nullptr, nullptr, nullptr, nullptr}},
    };
    for (const Case& c : cases) {
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(std::string(c.locale) + " " + kinds[k] + " " + c.input);
            auto ds = typedDataset();
            ds->setLocale(QLocale(QString::fromLatin1(c.locale)));
            Field* f = ds->fieldByName(QString::fromLatin1(kinds[k]));
            bool refused = false;
            try {
                f->setAsString(QString::fromUtf8(c.input));
            } catch (const std::exception&) {
                refused = true;
            }
            EXPECT_EQ(refused, c.texts[k] == nullptr);
            if (c.texts[k]) {
                EXPECT_EQ(f->asString(), QString::fromUtf8(c.texts[k]));
            } else {
                EXPECT_TRUE(f->isNull()); // nothing half-assigned
            }
        }
    }
}

TEST(FieldValues, DatesRoundTripThroughText)
{
    auto ds = typedDataset();
    ds->setLocale(QLocale(QStringLiteral("es_ES")));
    Field* d = ds->fieldByName("D");
    d->setAsString("05/03/2024");
    EXPECT_EQ(d->asVariant().toDate(), QDate(2024, 3, 5));
    EXPECT_EQ(d->asString(), "05/03/2024");
    Field* dt = ds->fieldByName("DT");
    dt->setAsVariant(QDateTime(QDate(1999, 1, 4), QTime(14, 30, 5)));
    EXPECT_EQ(dt->asString(), "04/01/1999 14:30:05");
    dt->setAsString(dt->asString());
    EXPECT_EQ(dt->asDateTime(), QDateTime(QDate(1999, 1, 4), QTime(14, 30, 5)));
}

TEST(FieldValues, BadConversionsNameTheFieldAndTheValue)
{
    struct Case {
        const char* field;
        QVariant value;
        const char* message;
    };
    const Case cases[] = {
        {"I", "doce", "\"doce\" no es un valor entero válido para el campo \"I\""},
        {"I", "12,5", "\"12,5\" no es un valor entero válido para el campo \"I\""},
        {"F", "1,2,3", "\"1,2,3\" no es un valor numérico válido para el campo \"F\""},
        {"D", "31/02/2024", "\"31/02/2024\" no es una fecha válida para el campo \"D\""},
        {"B", "quizá", "\"quizá\" no es un valor lógico válido para el campo \"B\""},
        {"SI", 40000, "El valor 40000 está fuera del rango del campo \"SI\" (-32768 a 32767)"},
        {"W", -1, "El valor -1 está fuera del rango del campo \"W\" (0 a 65535)"},
        {"S", "123456", "El texto \"123456\" es demasiado largo para el campo \"S\" (máximo 5 caracteres)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto ds = typedDataset();
        ds->setLocale(QLocale(QStringLiteral("es_ES")));
        Field* f = ds->fieldByName(QString::fromLatin1(c.field));
        try {
            f->setAsVariant(c.value);
            ADD_FAILURE() << "no error";
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
        EXPECT_TRUE(f->isNull()) << "a refused value must not be stored";
    }
}

TEST(FieldValues, ReadingTextAsNumberFailsClearly)
{
    auto ds = typedDataset();
    ds->fieldByName("S")->setAsString("abc");
    try {
        ds->fieldByName("S")->asFloat();
        FAIL();
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.message(), "\"abc\" no es un valor numérico válido para el campo \"S\"");
    }
    ds->fieldByName("S")->setAsString("12");
    EXPECT_EQ(ds->fieldByName("S")->asInteger(), 12);
}

TEST(FieldValues, DisplayFormatsAndAlignment)
{
    struct Case {
        const char* pattern;
        double value;
        const char* es;
        const char* en;
    };
    const Case cases[] = {
        {"#,0.00", 1234.5, "1.234,50", "1,234.50"},
        {"#,0.00", -1234567.891, "-1.234.567,89", "-1,234,567.89"},
        {"#,0.00", 0, "0,00", "0.00"},
        {"0", 2.5, "3", "3"},
        {"0.##", 2.5, "2,5", "2.5"},
        {"#.##", 0.5, ",5", ".5"},
        {"000", 7, "007", "007"},
        {"0.00 '€'", 3, "3,00 €", "3.00 €"},
        {"0.0;(0.0);cero", -2, "(2,0)", "(2.0)"},
        {"0.0;(0.0);cero", 0, "cero", "cero"},
        {"#,0.00", -0.001, "0,00", "0.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        auto ds = typedDataset();
        Field* f = ds->fieldByName("F");
        f->setDisplayFormat(QString::fromUtf8(c.pattern));
        f->setAsFloat(c.value);
        ds->setLocale(QLocale(QStringLiteral("es_ES")));
        EXPECT_EQ(f->displayText(), QString::fromUtf8(c.es));
        ds->setLocale(QLocale(QStringLiteral("en_US")));
        EXPECT_EQ(f->displayText(), QString::fromUtf8(c.en));
        EXPECT_EQ(f->asString().isEmpty(), false);
    }
    auto ds = typedDataset();
    EXPECT_EQ(ds->fieldByName("F")->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(ds->fieldByName("I")->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(ds->fieldByName("S")->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
}

TEST(FieldValues, LargeObjectsShowAbbreviatedButKeepTheirText)
{
    auto ds = typedDataset();
    Field* m = ds->fieldByName("M");
    EXPECT_EQ(m->displayText(), "(Memo)");
    m->setAsString("línea 1\nlínea 2");
    EXPECT_EQ(m->displayText(), "(MEMO)");
    EXPECT_EQ(m->asString(), QString::fromUtf8("línea 1\nlínea 2"));
    EXPECT_TRUE(m->isBlob());
}

TEST(FieldValues, DefinitionsAndLookupByName)
{
    auto ds = makeDataset(
        {{"ID_DATO_NET", ftString, 10, true, QString::fromUtf8("Cód.")}, {"ORGANISMO", ftString, 100}});
    EXPECT_EQ(ds->fieldByName("id_dato_net"), ds->field(0)); // names ignore letter case
    EXPECT_EQ(ds->field(0)->displayLabel(), QString::fromUtf8("Cód."));
    EXPECT_EQ(ds->field(1)->displayLabel(), "ORGANISMO");
    EXPECT_TRUE(ds->field(0)->required());
    EXPECT_EQ(ds->findField("NADA"), nullptr);
    try {
        ds->fieldByName("NADA");
        FAIL();
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.message(), "Campo \"NADA\" no encontrado");
    }
    try {
        ds->addField("OTRO", ftString);
        FAIL();
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.message(),
                  QString::fromUtf8("No se pueden añadir campos a un conjunto de datos abierto"));
    }
}

TEST(FieldValues, TextFormsOfNumbersHaveNoGroupingEvenWithoutASetLocale)
{
    // The test program's default locale is es_ES, which groups five-digit numbers when asked to.
    auto ds = makeDataset({{"F", ftFloat}}, {{-1234567.25}});
    EXPECT_EQ(ds->fieldByName("F")->asString(), "-1234567,25");
}

TEST(FieldValues, VeryLargeIntegersStayExactAndOutOfRangeValuesAreRefused)
{
    auto ds = makeDataset({{"L", ftLargeint}, {"F", ftFloat}}, {{Q_INT64_C(9007199254740993), 1e20}});
    ds->setLocale(QLocale(QStringLiteral("es_ES")));
    Field* big = ds->fieldByName("L");
    big->setDisplayFormat("#,0");
    EXPECT_EQ(big->asString(), "9007199254740993");
    EXPECT_EQ(big->displayText(), "9.007.199.254.740.993"); // 2^53 + 1: one more than a double holds
    big->setDisplayFormat("#,0.00;(#,0.00)");
    ds->edit();
    big->setAsInteger(std::numeric_limits<qint64>::min());
    EXPECT_EQ(big->displayText(), "(9.223.372.036.854.775.808,00)");

    const auto refusal = [](const std::function<void()>& action) {
        try {
            action();
        } catch (const DatabaseError& e) {
            return e.message();
        }
        return QStringLiteral("no error");
    };
    // A float past the 64-bit range has no integer reading; an unsigned value past it must not wrap.
    EXPECT_EQ(refusal([&] { ds->fieldByName("F")->asInteger(); }),
              "\"1E+20\" no es un valor entero válido para el campo \"F\"");
    EXPECT_EQ(refusal([&] { big->setAsVariant(QVariant(std::numeric_limits<quint64>::max())); }),
              "\"18446744073709551615\" no es un valor entero válido para el campo \"L\"");
    EXPECT_EQ(refusal([&] { big->setAsFloat(1e19); }),
              "\"1E+19\" no es un valor entero válido para el campo \"L\"");
    EXPECT_EQ(big->asInteger(), std::numeric_limits<qint64>::min()) << "a refused value changes nothing";
}
