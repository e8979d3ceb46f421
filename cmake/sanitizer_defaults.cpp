// Compiled into every program and test of the sanitizer build, so that one
// run by hand checks what ctest's runs check. The sanitizers' runtime asks
// for these when the process starts; *_OPTIONS in the environment still add
// to them or override them.

// Allocation stacks are unwound the slow way: system libraries have no
// frame pointers, and only a whole stack lets a suppression below name the
// one place it is meant for.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0:detect_stack_use_after_return=1";
}

extern "C" const char* __lsan_default_options()
{
    return "print_suppressions=0";
}

extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1";
}

// Leaks outside this project, each named by the library function that made
// it, so that nothing the program itself allocates can match.
//
// fontconfig loads its configuration once, at the first FcInit, and keeps it
// for the life of the process: it is never meant to be freed.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:FcInitLoadConfigAndFonts\n";
}
