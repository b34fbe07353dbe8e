/*
 * Opens a library by its SONAME and looks up functions in it, turning loader failures into Error
 * values with a text.
 */
#include "core/support/shared_library.h"

#include <dlfcn.h>

#include <cstdlib>

namespace vy {

Result<SharedLibrary> SharedLibrary::open(const std::string& soname) {
  // A variable set to an empty value counts as unset.
  if (const char* absent = std::getenv("OSTREL_TEST_NO_LAZY_LIBRARIES");
      absent != nullptr && *absent != 0) {
    return fail(soname + ": cannot open shared object file: No such file or directory");
  }
  void* handle = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = ::dlerror();
    return fail(reason != nullptr ? std::string(reason) : soname + ": cannot be loaded");
  }
  return SharedLibrary(handle, soname);
}

Result<void*> SharedLibrary::symbol(const char* name) const {
  ::dlerror();
  void* address = ::dlsym(handle_, name);
  // A null address counts as missing, so a successful result never holds null.
  if (address == nullptr) return fail(soname_ + ": no function " + name);
  return address;
}

}  // namespace vy
