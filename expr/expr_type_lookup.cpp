#include "expr/expr_type_lookup.h"

#include "symbols/module_record.h"

u32 expr_find_type(const TpiView* types, ExprTypeRef type) {
    if (type.basic_type) return type.basic_type;
    if (!types || !type.name) return 0;
    // By the name itself: its hash alone would also take "foo" for "Foo" and colliding long names.
    return cv_find_type_by_name(types, type.name, type.name_length);
}

void expr_find_type_any(CvModuleType* out, ModuleRecord* first, ExprTypeRef type) {
    out->module = nullptr;
    out->type_index = type.basic_type;
    if (type.basic_type) return;
    for (ModuleRecord* module = first; module; module = module->next) {
        u32 index = expr_find_type(module_types(module), type);
        if (index) {
            out->module = module;
            out->type_index = index;
            return;
        }
    }
}
