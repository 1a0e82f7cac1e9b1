// Forgets the macros of one expansion of tc6_schema.def (no include guard: used after each).
#undef TC6_ELEMENT
#undef TC6_COLLECTION
#undef TC6_LIST_CLASS
#undef TC6_END
#undef TC6_TEXT
#undef TC6_BOOLEAN
#undef TC6_INT64
#undef TC6_INT32
#undef TC6_CHILD
#undef TC6_TEXT_CHILD
#undef TC6_LIST
#undef TC6_OBJECT_WALK
