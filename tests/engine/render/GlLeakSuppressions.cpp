// Under the leak checker: the system's GL stack (EGL and the software driver) keeps a few
// allocations for the life of the process. The driver libraries are kept loaded so those
// allocations are attributed to them, and then left out of the report; the game's own
// allocations are still checked.

#if defined(__SANITIZE_ADDRESS__)
#define RP_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RP_LSAN 1
#endif
#endif

#ifdef RP_LSAN
#include <dlfcn.h>

#include <initializer_list>

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libEGL_mesa.so\nleak:swrast_dri.so\nleak:libgallium\nleak:libLLVM\nleak:libEGL.so\nleak:libglapi.so\n"
         "leak:libGLdispatch.so\nleak:libSDL2\n";
}

namespace {
struct KeepGlDriversLoaded {
  KeepGlDriversLoaded() {
    for (const char* lib : {"libEGL.so.1", "libEGL_mesa.so.0", "libglapi.so.0", "libGLdispatch.so.0",
                            "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/x86_64-linux-gnu/dri/kms_swrast_dri.so"})
      dlopen(lib, RTLD_LAZY | RTLD_NODELETE);
  }
} gKeepGlDriversLoaded;
}  // namespace
#endif
