// Evaluating a parsed filter expression against one record of its dataset.
#pragma once

#include "platform/data/filter_node.h"

#include <cstdint>

namespace kvo::data {

class DatasetPrivate;

// True when the record satisfies the expression; an unknown result (from nulls) is false.
bool filterMatches(const FilterNode& root, const DatasetPrivate* dataset, std::uint32_t recordId);

} // namespace kvo::data
