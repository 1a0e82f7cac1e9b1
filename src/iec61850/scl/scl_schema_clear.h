// Forgets the macros of one expansion of scl_schema.def (no include guard: used after each).
#undef SCL_ELEMENT
#undef SCL_COLLECTION
#undef SCL_LIST_CLASS
#undef SCL_TEXT_ITEMS
#undef SCL_END
#undef SCL_TEXT
#undef SCL_BOOLEAN
#undef SCL_UINT32
#undef SCL_COUNT
#undef SCL_ORD
#undef SCL_CHILD
#undef SCL_LIST
#undef SCL_TEXT_LIST
