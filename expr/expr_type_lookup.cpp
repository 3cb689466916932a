#include "expr/expr_type_lookup.h"

u32 expr_find_type(const TpiView* types, ExprTypeRef type) {
    if (type.basic_type) return type.basic_type;
    if (!types || !type.name) return 0;
    // By the name itself: its hash alone would also take "foo" for "Foo" and colliding long names.
    return cv_find_type_by_name(types, type.name, type.name_length);
}
