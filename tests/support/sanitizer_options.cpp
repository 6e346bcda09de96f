// A table that cannot be had must come back as a null pointer, as it does
// without the sanitizers, so that the program reports 41 itself.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
