// The search dialog: the value editors, the expression written for each value kind and the find steps.
#include "grid/dialogs/cds_buscar.h"

#include "grid/dialogs/search_pictures.h"
#include "platform/data/dataset.h"
#include "platform/data/field.h"
#include "platform/data/number_format.h"
#include "platform/ui/desktop_services.h"

#include <QDateEdit>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QValidator>

namespace kvo::grid_dialogs {

namespace {

// The decimal separator the dataset reads numbers with (its filter literals included).
QChar decimalOf(const QLocale& locale)
{
    const QString d = locale.decimalPoint();
    return d.isEmpty() ? QChar(u'.') : d.at(0);
}

// What the value editor accepts for each kind; every kind is shown in upper case.
class ValueValidator : public QValidator {
public:
    ValueValidator(TTipoFiltro kind, QChar decimal, QObject* parent)
        : QValidator(parent), kind_(kind), decimal_(decimal)
    {
    }

    State validate(QString& input, int& pos) const override
    {
        input = input.toUpper();
        pos = std::min(pos, int(input.size()));
        if (kind_ == tfTexto || kind_ == tfFecha)
            return Acceptable;
        int i = 0;
        if (i < input.size() && input[i] == u'-')
            ++i;
        int digits = 0, decimals = 0;
        bool separator = false;
        for (; i < input.size(); ++i) {
            const QChar c = input[i];
            if (c.isDigit() && c.unicode() < 128) {
                (separator ? decimals : digits)++;
            } else if (kind_ == tfDecimal && c == decimal_ && !separator) {
                separator = true;
            } else {
                return Invalid;
            }
        }
        // Two decimal places; 18 digits keep every integer within 64 bits and every amount exact enough.
        if (decimals > 2 || digits > 18)
            return Invalid;
        return digits + decimals == 0 ? Intermediate : Acceptable;
    }

private:
    TTipoFiltro kind_;
    QChar decimal_;
};

// A text as a single-quoted literal of the filter language.
QString quoted(const QString& text)
{
    QString q = text;
    q.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

QString dateLiteral(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy/MM/dd"));
}

} // namespace

std::optional<TTipoFiltro> tipoFiltroDe(const data::Field& field)
{
    switch (field.dataType()) {
    case data::ftString: return tfTexto;
    case data::ftSmallint:
    case data::ftInteger:
    case data::ftWord: return tfEntero;
    case data::ftFloat:
    case data::ftCurrency:
    case data::ftBCD: return tfDecimal;
    case data::ftDate:
    case data::ftDateTime: return tfFecha;
    default: return std::nullopt;
    }
}

std::unique_ptr<TfCDSBuscar> TfCDSBuscar::CreateBuscar(QWidget* AOwner, data::Field* acampo)
{
    return std::unique_ptr<TfCDSBuscar>(new TfCDSBuscar(AOwner, acampo));
}

TfCDSBuscar::TfCDSBuscar(QWidget* AOwner, data::Field* acampo) : QDialog(AOwner), campo(acampo)
{
    setObjectName(QStringLiteral("fCDSBuscar"));
    setWindowTitle(QStringLiteral("Buscar ?"));
    setFixedSize(362, 125);
    if (QScreen* s = AOwner ? AOwner->screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());

    // The small sans the dialog was laid out for keeps "&Busqueda" within its 61-pixel button.
    QFont formFont = font();
    formFont.setPixelSize(11);
    setFont(formFont);

    imlEnabled = searchPictures(true);
    imlDisabled = searchPictures(false);

    QFont valueFont = font();
    valueFont.setPixelSize(16);
    QPalette valuePalette = palette();
    valuePalette.setColor(QPalette::Text, Qt::blue);

    Label1 = new QLabel(QStringLiteral("Valor:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(10, 14, 40, 20);

    eBuscar = new QLineEdit(this);
    eBuscar->setObjectName(QStringLiteral("eBuscar"));
    eBuscar->setGeometry(54, 8, 298, 30);
    eBuscar->setFont(valueFont);
    eBuscar->setPalette(valuePalette);
    eBuscar->installEventFilter(this);

    fBuscar = new QDateEdit(this);
    fBuscar->setObjectName(QStringLiteral("fBuscar"));
    fBuscar->setGeometry(54, 8, 150, 30);
    fBuscar->setFont(valueFont);
    fBuscar->setPalette(valuePalette);
    fBuscar->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    fBuscar->setCalendarPopup(true);
    fBuscar->hide();

    tbBuscar = new QToolBar(this);
    tbBuscar->setObjectName(QStringLiteral("tbBuscar"));
    tbBuscar->setMovable(false);
    tbBuscar->setFloatable(false);
    tbBuscar->setIconSize(QSize(22, 22));
    tbBuscar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tbBuscar->setGeometry(8, 52, 2 * 61 + 40, 50); // room for the bar's own margins
    auto button = [this](const char* name, const QString& caption, int image) {
        auto* b = new QToolButton(tbBuscar);
        b->setObjectName(QLatin1String(name));
        b->setText(caption);
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setIconSize(QSize(22, 22));
        b->setFixedSize(61, 42);
        setButtonImage(b, image);
        b->setEnabled(false);
        tbBuscar->addWidget(b);
        connect(b, &QToolButton::clicked, this, [this, b] { tbFirstClick(b); });
        return b;
    };
    tbNext = button("tbNext", QStringLiteral("&Busqueda"), spSearch);
    tbPrior = button("tbPrior", QStringLiteral("&Anterior"), spPrevious);
    tbBuscar->setEnabled(false);

    tipo = campo ? tipoFiltroDe(*campo) : std::nullopt;
    if (!tipo) {
        ui::desktop().message(QStringLiteral("La busqueda de este tipo de campo no esta soportada!!"),
                              AOwner);
        return;
    }
    eBuscar->setValidator(new ValueValidator(*tipo, decimalOf(campo->dataSet()->locale()), eBuscar));
    connect(eBuscar, &QLineEdit::textChanged, this, &TfCDSBuscar::fBuscarChange);
    if (*tipo == tfFecha) {
        // The date editor takes the value editor's place. It always shows a date (the current record's,
        // or today's), so that date can be searched at once.
        eBuscar->hide();
        fBuscar->show();
        fBuscar->setDate(campo->isNull() ? QDate::currentDate() : campo->asDateTime().date());
        connect(fBuscar, &QDateEdit::dateChanged, this, &TfCDSBuscar::fBuscarChange);
        fBuscarChange();
        fBuscar->setFocus();
    } else {
        eBuscar->setFocus();
    }
}

TfCDSBuscar::~TfCDSBuscar() = default;

void TfCDSBuscar::setButtonImage(QToolButton* button, int image)
{
    QIcon icon;
    icon.addPixmap(imlEnabled.value(image), QIcon::Normal);
    icon.addPixmap(imlDisabled.value(image), QIcon::Disabled);
    button->setIcon(icon);
    button->setProperty("imageIndex", image);
}

QString TfCDSBuscar::Expresion() const
{
    if (!tipo)
        return {};
    const QString name = campo->fieldName();
    const QLocale locale = campo->dataSet()->locale();
    const QString text = eBuscar->text();
    bool ok = false;
    switch (*tipo) {
    case tfTexto:
        return QStringLiteral("upper(") + name + QStringLiteral(") like ") +
               quoted(QLatin1Char('%') + text.toUpper() + QLatin1Char('%'));
    case tfEntero: {
        const qint64 v = data::textToInteger(text, locale, &ok);
        return name + QStringLiteral(" = ") + data::formatInteger(QStringLiteral("0"), ok ? v : 0, locale);
    }
    case tfDecimal: {
        const double v = data::textToFloat(text, locale, &ok);
        return name + QStringLiteral(" = ") + data::formatNumber(QStringLiteral("0.00"), ok ? v : 0, locale);
    }
    case tfFecha: {
        const QDate d = fBuscar->date();
        // A date-time field holds times of day too: the whole day is searched.
        if (campo->dataType() == data::ftDateTime)
            return QStringLiteral("(%1 >= %2) and (%1 < %3)")
                .arg(name, dateLiteral(d), dateLiteral(d.addDays(1)));
        return name + QStringLiteral(" = ") + dateLiteral(d);
    }
    }
    return {};
}

void TfCDSBuscar::fBuscarChange()
{
    tbBuscar->setEnabled(true);
    tbNext->setText(QStringLiteral("&Busqueda"));
    setButtonImage(tbNext, spSearch);
    tbNext->setEnabled(true);
    tbPrior->setEnabled(false);
    tbBuscarTag = 0;
}

bool TfCDSBuscar::eBuscarKeyPress(const QString& text)
{
    // Only numbers have a decimal separator: a period typed into a text search stays a period.
    if (tipo != tfDecimal || text != QLatin1String(".") || decimalOf(campo->dataSet()->locale()) != u',')
        return false;
    eBuscar->insert(QStringLiteral(","));
    return true;
}

bool TfCDSBuscar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == eBuscar && event->type() == QEvent::KeyPress &&
        eBuscarKeyPress(static_cast<QKeyEvent*>(event)->text()))
        return true;
    return QDialog::eventFilter(watched, event);
}

void TfCDSBuscar::keyReleaseEvent(QKeyEvent* event)
{
    FormKeyUp(event->key(), event->modifiers());
    QDialog::keyReleaseEvent(event);
}

void TfCDSBuscar::FormKeyUp(int Key, Qt::KeyboardModifiers /*Shift*/)
{
    if (Key == Qt::Key_Escape)
        close();
}

void TfCDSBuscar::tbFirstClick(QObject* Sender)
{
    try {
        runSearchStep(Sender);
    } catch (const data::DatabaseError& e) {
        ui::desktop().error(e.message(), this);
    } catch (const std::exception& e) {
        ui::desktop().error(QString::fromUtf8(e.what()), this);
    }
}

void TfCDSBuscar::runSearchStep(QObject* Sender)
{
    if (!tipo)
        return;
    data::Dataset* ds = campo->dataSet();
    if (tbBuscarTag == 0) {
        if (Sender != tbNext)
            return;
        const QString expression = Expresion();
        // An expression the dataset cannot read is refused before anything changes.
        ds->checkFilterExpression(expression);
        if (ds->filtered()) {
            ds->setFiltered(false);
            ui::desktop().warning(
                QStringLiteral("Filtro desactivado!!\nEsta acción desactiva el filtro actual!!"), this);
        }
        // Filtering stays off: every record stays visible and the finds walk the whole table.
        ds->setFilter(expression);
        // The first match after the current record; the current record itself is no candidate, and
        // it stays current when nothing follows.
        ds->findNext();
        tbNext->setText(QStringLiteral("&Siguiente"));
        setButtonImage(tbNext, spNext);
        tbBuscarTag = 1;
        return;
    }
    if (Sender == tbNext) {
        tbPrior->setEnabled(true);
        tbNext->setEnabled(ds->findNext());
    } else if (Sender == tbPrior) {
        tbNext->setEnabled(true);
        tbPrior->setEnabled(ds->findPrior());
    }
}

} // namespace kvo::grid_dialogs
