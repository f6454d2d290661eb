// Spanish texts for libxml2's errors, chosen by the error's code (the library's texts are English).
#include "platform/xml/xml_messages.h"

#include <libxml/xmlerror.h>

namespace kvo::xml {

namespace {

// A null pointer becomes a null QString, so the isEmpty tests below treat a missing string and an
// empty one alike.
QString str(const char* s)
{
    return s ? QString::fromUtf8(s) : QString();
}

// The text of the codes that real documents meet, or empty for the others.
QString ownText(const xmlError& e)
{
    // Both strings are read once, before the switch, since several cases fill their text from
    // them.
    const QString s1 = str(e.str1);
    const QString s2 = str(e.str2);
    switch (e.code) {
    case XML_ERR_DOCUMENT_EMPTY:
        return QStringLiteral("El documento está vacío o no empieza por un elemento");
    case XML_ERR_DOCUMENT_END:
    case XML_ERR_EXTRA_CONTENT: return QStringLiteral("Hay contenido después del elemento raíz");
    case XML_ERR_TAG_NAME_MISMATCH:
        if (!s1.isEmpty() && !s2.isEmpty())
            return QStringLiteral("La etiqueta de cierre </%1> no corresponde a la etiqueta abierta <%2>")
                .arg(s2, s1);
        return QStringLiteral("La etiqueta de cierre no corresponde a la etiqueta abierta");
    case XML_ERR_TAG_NOT_FINISHED:
        if (!s1.isEmpty())
            return QStringLiteral("El documento termina antes de cerrar la etiqueta <%1>").arg(s1);
        return QStringLiteral("El documento termina antes de tiempo");
    case XML_ERR_NOT_WELL_BALANCED: return QStringLiteral("El documento termina antes de tiempo");
    case XML_ERR_GT_REQUIRED:
        if (!s1.isEmpty())
            return QStringLiteral("La etiqueta <%1> no está terminada con \">\"").arg(s1);
        return QStringLiteral("Falta el \">\" que termina una etiqueta");
    case XML_ERR_LTSLASH_REQUIRED:
    case XML_ERR_NAME_REQUIRED: return QStringLiteral("Se esperaba un nombre de elemento válido");
    // With no first string the character's code comes from int1 in upper-case hex, so int1 = 31
    // gives "(código 0x1F)".
    case XML_ERR_INVALID_CHAR:
        // The same code stands for bytes that are no character of the encoding (the bytes come in
        // the first string) and for a character that XML does not allow.
        if (e.str1)
            return QStringLiteral(
                "El documento no está bien codificado: los bytes no corresponden a su codificación");
        return QStringLiteral("El documento contiene un carácter no permitido en XML (código 0x%1)")
            .arg(QString::number(e.int1, 16).toUpper());
    case XML_ERR_INVALID_HEX_CHARREF:
    case XML_ERR_INVALID_DEC_CHARREF:
    case XML_ERR_INVALID_CHARREF:
        return QStringLiteral("Una referencia a un carácter (&#...;) nombra un carácter no permitido");
    case XML_ERR_INVALID_ENCODING:
        return QStringLiteral(
            "El documento no está bien codificado: los bytes no corresponden a su codificación");
    // Same words as unsupportedEncodingText, so an unknown name reads alike whichever path finds
    // it.
    case XML_ERR_UNSUPPORTED_ENCODING: return QStringLiteral("La codificación %1 no está admitida").arg(s1);
    case XML_ERR_RESERVED_XML_NAME:
        return QStringLiteral("La declaración XML solo puede estar al principio del documento");
    case XML_ERR_XMLDECL_NOT_FINISHED: return QStringLiteral("La declaración XML no está terminada");
    case XML_ERR_UNDECLARED_ENTITY:
    case XML_WAR_UNDECLARED_ENTITY:
        if (!s1.isEmpty())
            return QStringLiteral("La entidad &%1; no está definida").arg(s1);
        return QStringLiteral("Una entidad no está definida");
    case XML_ERR_ENTITYREF_SEMICOL_MISSING:
        return QStringLiteral("Falta el \";\" al final de una referencia a una entidad");
    case XML_ERR_ATTRIBUTE_NOT_STARTED:
    case XML_ERR_ATTRIBUTE_NOT_FINISHED:
        return QStringLiteral("El valor de un atributo debe ir entre comillas");
    case XML_ERR_ATTRIBUTE_WITHOUT_VALUE:
        if (!s1.isEmpty())
            return QStringLiteral("El atributo %1 no tiene valor").arg(s1);
        return QStringLiteral("Un atributo no tiene valor");
    case XML_ERR_ATTRIBUTE_REDEFINED:
        if (!s1.isEmpty())
            return QStringLiteral("El atributo %1 está repetido en la misma etiqueta").arg(s1);
        return QStringLiteral("Un atributo está repetido en la misma etiqueta");
    case XML_ERR_LT_IN_ATTRIBUTE: return QStringLiteral("El valor de un atributo contiene un \"<\"");
    case XML_ERR_COMMENT_NOT_FINISHED: return QStringLiteral("Un comentario no está terminado");
    case XML_ERR_CDATA_NOT_FINISHED: return QStringLiteral("Una sección CDATA no está terminada");
    case XML_ERR_ENTITY_LOOP: return QStringLiteral("Una entidad se contiene a sí misma");
    // An empty result tells parserErrorText to fall back on the library's own text.
    default: return {};
    }
}

} // namespace

QString positionText(int line, int column)
{
    // A line of zero or less means the place is unknown, and then no column is shown either.
    if (line <= 0)
        return {};
    if (column <= 0)
        return QStringLiteral(" (línea %1)").arg(line);
    return QStringLiteral(" (línea %1, columna %2)").arg(line).arg(column);
}

QString parserErrorText(const xmlError& error)
{
    // The Spanish text wins whenever the code has one; only codes left to the switch's default
    // reach the library's message.
    QString text = ownText(error);
    if (text.isEmpty()) {
        // A null message becomes "error desconocido"; trimming removes surrounding whitespace,
        // such as a line break at the end of the library's text.
        QString library = QString::fromUtf8(error.message ? error.message : "error desconocido").trimmed();
        // Element events of the first form carry no line for the start tag; leave out the bogus one.
        library.replace(QStringLiteral(" line 0 and "), QStringLiteral(" and "));
        text = QStringLiteral("Documento XML mal formado: ") + library;
    }
    // The column is taken from the error's int2 and the line from its line field.
    return text + positionText(error.line, error.int2);
}

QString unsupportedEncodingText(const QString& name)
{
    return QStringLiteral("La codificación %1 no está admitida").arg(name);
}

} // namespace kvo::xml
