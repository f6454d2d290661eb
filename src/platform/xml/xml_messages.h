// The user's words for the XML parser's errors: a Spanish text chosen by the error's code, with the
// place in the document where the parser stopped.
#pragma once

#include <QString>

struct _xmlError;

namespace kvo::xml {

// " (línea L, columna C)", " (línea L)" without a column, empty without a line.
QString positionText(int line, int column);

// The message for one of libxml2's errors, position included. Errors without a text of their own
// keep the library's (English) text after a Spanish lead-in.
QString parserErrorText(const _xmlError& error);

// The message for an encoding name the reader does not know.
QString unsupportedEncodingText(const QString& name);

} // namespace kvo::xml
