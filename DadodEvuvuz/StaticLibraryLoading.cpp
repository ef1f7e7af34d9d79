// The statically linked bridge loads no shared library. ICU's portability file names the C library's loader
// for plug-ins it never loads here; linked in, that loader needs at run time the very shared C library of the
// machine it was built on, which a bridge copied to a remote host does not find. The link routes the name to
// this stand-in instead (-Wl,--wrap=dlopen), which loads nothing, as a loader that finds no file would.
extern "C" void* __wrap_dlopen(const char* /*file*/, int /*mode*/) {
    return nullptr;
}
