// Reading a filter expression's text into its tree.
#pragma once

#include "platform/data/filter_node.h"

#include <QString>
#include <memory>

namespace kvo::data {

class DatasetPrivate;

// The tree of `text`, its field names resolved in `dataset`. Raises DatabaseError "Error en la
// expresión de filtro en la posición N: ..." when the text is malformed.
std::unique_ptr<FilterNode> parseFilter(const QString& text, const DatasetPrivate* dataset);

} // namespace kvo::data
