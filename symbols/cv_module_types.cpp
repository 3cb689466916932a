// Type queries that cross modules or name their result by module handle.
#include "symbols/codeview.h"
#include "symbols/cv_basic_types.h"
#include "symbols/cv_types.h"
#include "symbols/module_record.h"
#include "symbols/tpi.h"

namespace {

ValueDescriptor descriptor(u16 module_handle, u32 type_index) {
    return static_cast<ValueDescriptor>(module_handle) | static_cast<ValueDescriptor>(type_index) << 32;
}

// Child n of an aggregate: its member n's type, or 0 when there is no such member.
ValueDescriptor member_child(ModuleRecord* module, u32 type_index, u64 n) {
    const u8* list = cv_get_aggregate_fieldlist(module_types(module), type_index);
    u32 member_type = list ? cv_nth_member(module_types(module), list, n) : 0;
    return member_type ? descriptor(module->handle, member_type) : 0;
}

} // namespace

ValueDescriptor cv_child_at(ModuleRecord* module, u32 type_index, u64 n) {
    if (cv_basic_is_pointer(type_index)) return descriptor(0, cv_basic_pointee(type_index));
    if (!module) return 0;
    const TpiView* view = module_types(module);
    const u8* record = cv_strip_modifiers(view, type_index);
    if (!record) return 0;
    u16 kind = cv_record_kind(record);
    if (cv_is_aggregate_kind(kind)) return member_child(module, type_index, n);
    if (tpi_record_end(record) - record < 8) return 0;
    u32 first_field = cv_read_u32(record + kArrayElementType); // a pointer's pointee stands at the same place
    if (kind == LF_ARRAY) return descriptor(module->handle, first_field);
    if (kind != LF_POINTER) return 0;
    const u8* target = cv_strip_modifiers(view, first_field);
    if (!target || !cv_is_aggregate_kind(cv_record_kind(target))) return descriptor(module->handle, first_field);
    return member_child(module, first_field, n);
}

