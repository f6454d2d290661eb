// The tree of a parsed filter expression and the values it yields, shared by its parser and evaluator.
#pragma once

#include "platform/data/like_match.h"

#include <QtGlobal>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kvo::data {

class Field;

// A value during evaluation. Texts are UTF-8 views into the dataset's storage or a node's scratch
// buffer, so reading a text field allocates nothing. Date and time values are milliseconds (a day
// number times the day's length, plus the time of day), comparable with each other.
struct FilterValue {
    enum Kind : unsigned char { Null, Bool, Int, Real, Text, Stamp } kind = Null;
    bool b = false;
    qint64 i = 0;
    double r = 0;
    std::string_view s;
};

enum class FilterOp : unsigned char {
    Const,
    FieldRef,
    Not,
    And,
    Or,
    Cmp,
    Like,
    IsNull,
    Upper,
    Lower,
    Trim,
    Substring,
    Neg
};
enum class FilterCmp : unsigned char { Eq, Ne, Lt, Gt, Le, Ge };
// What a node yields, as far as the parser can tell.
enum class FilterType : unsigned char { Any, Bool, Number, Text, Stamp };

struct FilterNode {
    FilterOp op = FilterOp::Const;
    FilterCmp cmp = FilterCmp::Eq;
    bool negate = false;
    FilterType type = FilterType::Any;
    FilterValue constant;
    std::string constText;
    const Field* field = nullptr;
    std::vector<std::unique_ptr<FilterNode>> kids;
    mutable std::string scratch;
    // LIKE with a constant pattern: the pattern compiled once.
    bool likeCompiled = false;
    LikePattern like;
};

} // namespace kvo::data
