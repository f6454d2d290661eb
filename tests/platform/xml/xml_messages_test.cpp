// The reader's messages for malformed documents: a Spanish text per kind of fault, with the place.
#include "platform/xml/xml_document.h"

#include <gtest/gtest.h>

using kvo::xml::XmlDocument;
using kvo::xml::XmlError;

// Loads each malformed document into a fresh XmlDocument and checks the exact message its XmlError
// carries: a Spanish text for the kind of fault, then the line and column. A fault with no text of
// its own keeps an English wording after the general Spanish prefix "Documento XML mal formado:".
TEST(XmlMessages, EachFaultHasItsSpanishTextAndPosition)
{
    struct Case {
        const char* fault;
        // Raw bytes, not decoded text, so a lone 0xFF reaches the reader as written and can fail
        // as wrongly encoded.
        QByteArray xml;
        QString message;
    };
    const Case cases[] = {
        {"mismatched tags", "<a><b></a>",
         QStringLiteral(
             "La etiqueta de cierre </a> no corresponde a la etiqueta abierta <b> (línea 1, columna 11)")},
        {"not well-formed", "<a>x<1/></a>",
         QStringLiteral("Se esperaba un nombre de elemento válido (línea 1, columna 6)")},
        {"premature end", "<a><b>texto",
         QStringLiteral("El documento termina antes de cerrar la etiqueta <b> (línea 1, columna 12)")},
        {"tag not ended", "<a><b",
         QStringLiteral("La etiqueta <b> no está terminada con \">\" (línea 1, columna 6)")},
        {"invalid character", "<a>\x01</a>",
         QStringLiteral(
             "El documento contiene un carácter no permitido en XML (código 0x1) (línea 1, columna 4)")},
        {"bytes not in the encoding", "<a>\xFF</a>",
         QStringLiteral("El documento no está bien codificado: los bytes no corresponden a su codificación "
                        "(línea 1, columna 4)")},
        {"unknown encoding", "<?xml version=\"1.0\" encoding=\"X-NOPE\"?><a/>",
         QStringLiteral("La codificación X-NOPE no está admitida (línea 1, columna 38)")},
        {"misplaced XML declaration", " <?xml version=\"1.0\"?><a/>",
         QStringLiteral(
             "La declaración XML solo puede estar al principio del documento (línea 1, columna 7)")},
        {"undefined entity", "<a>&nada;</a>",
         QStringLiteral("La entidad &nada; no está definida (línea 1, columna 10)")},
        {"unquoted attribute", "<a b=c/>",
         QStringLiteral("El valor de un atributo debe ir entre comillas (línea 1, columna 6)")},
        {"duplicated attribute", "<a b='1' b='2'/>",
         QStringLiteral("El atributo b está repetido en la misma etiqueta (línea 1, columna 15)")},
        {"content after the root", "<a/><b/>",
         QStringLiteral("Hay contenido después del elemento raíz (línea 1, columna 5)")},
        {"empty document", "",
         QStringLiteral("El documento está vacío o no empieza por un elemento (línea 1, columna 1)")},
        {"blank document", "  \n ",
         QStringLiteral("El documento está vacío o no empieza por un elemento (línea 2, columna 2)")},
        {"a fault without a text of its own", "<a>]]></a>",
         QStringLiteral(
             "Documento XML mal formado: Sequence ']]>' not allowed in content (línea 1, columna 4)")},
    };
    for (const Case& c : cases) {
        // A new document per case, so nothing kept from a previous failed load can alter this one.
        XmlDocument doc;
        // Stays empty if the load does not throw; since every expected message is non-empty, a
        // document that loads fails its case.
        QString message;
        try {
            doc.loadFromBytes(c.xml);
        } catch (const XmlError& e) {
            message = e.message();
        }
        // Compared as std::string so a mismatch prints both texts; the fault's name labels the
        // case.
        EXPECT_EQ(message.toStdString(), c.message.toStdString()) << c.fault;
    }
}
