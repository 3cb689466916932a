#pragma once
// Finding the type that a cast or sizeof names in the target's PDB types.
#include "expr/expr_node.h"
#include "symbols/tpi.h"

// The type index that a type reference names in one module's types: the basic type itself, or the
// user type of exactly that name found through the hash stream; 0 when the module has no such type.
u32 expr_find_type(const TpiView* types, ExprTypeRef type);
// As expr_find_type over the modules from `first` along the module list: the first module that has the
// user type, {null, 0} when none does. A basic type needs no module: {null, the basic type}.
void expr_find_type_any(CvModuleType* out, ModuleRecord* first, ExprTypeRef type);
