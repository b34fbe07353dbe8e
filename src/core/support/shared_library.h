#pragma once
// Libraries the start does not need (HTTP, git, the credential store, D-Bus portals) are opened by
// their SONAME when first called instead of being linked: the program's first frame does not wait
// for the loader to map and relocate them and their own dependencies. A library that cannot be
// opened, or lacks a function, is an Error the caller reports as it reports a failed call.
//
// A layer lists its functions once, as X(member, c_function) pairs, and gets a table of typed
// pointers:
//
//   #define VY_ZLIB_FUNCTIONS(X) X(version, zlibVersion) X(crc, crc32)
//   struct ZlibFunctions { VY_DECLARE_LIBRARY_FUNCTIONS(VY_ZLIB_FUNCTIONS) };
//   const Result<ZlibFunctions>& zlib() {
//     static const auto loaded = load_library_functions<ZlibFunctions>(
//         "libz.so.1", [](LibraryBinder& bind, ZlibFunctions& f) {
//           VY_BIND_LIBRARY_FUNCTIONS(VY_ZLIB_FUNCTIONS)
//         });
//     return loaded;
//   }

#include <string>

#include "core/support/result.h"

namespace vy {

class SharedLibrary {
 public:
  // dlopen(soname) with every symbol bound now and kept local to the library. The handle is never
  // closed: pointers taken from it stay callable until the process ends. When
  // OSTREL_TEST_NO_LAZY_LIBRARIES is set (tests of the missing-library paths), every library is
  // reported missing.
  static Result<SharedLibrary> open(const std::string& soname);

  // The address of the exported function `name` (searched in the library and its dependencies).
  Result<void*> symbol(const char* name) const;
  const std::string& soname() const { return soname_; }

 private:
  SharedLibrary(void* handle, std::string soname) : handle_(handle), soname_(std::move(soname)) {}
  void* handle_;
  std::string soname_;
};

// Fills function pointers from one library, keeping the first failure.
class LibraryBinder {
 public:
  explicit LibraryBinder(const SharedLibrary& library) : library_(library) {}

  template <typename Function>
  void operator()(Function& slot, const char* name) {
    if (!status_) return;
    auto address = library_.symbol(name);
    if (!address) {
      status_ = fail(address.error());
      return;
    }
    slot = reinterpret_cast<Function>(*address);
  }
  const Status& status() const { return status_; }

 private:
  const SharedLibrary& library_;
  Status status_;
};

// Opens `soname` and lets `bind(binder, table)` fill the table; the first error otherwise.
template <typename Table, typename Bind>
Result<Table> load_library_functions(const std::string& soname, Bind bind) {
  auto library = SharedLibrary::open(soname);
  if (!library) return fail(library.error());
  Table table{};
  LibraryBinder binder(*library);
  bind(binder, table);
  if (!binder.status()) return fail(binder.status().error());
  return table;
}

}  // namespace vy

#define VY_DECLARE_LIBRARY_FUNCTION(member, function) decltype(&function) member = nullptr;
#define VY_DECLARE_LIBRARY_FUNCTIONS(list) list(VY_DECLARE_LIBRARY_FUNCTION)
#define VY_BIND_LIBRARY_FUNCTION(member, function) bind(f.member, #function);
#define VY_BIND_LIBRARY_FUNCTIONS(list) list(VY_BIND_LIBRARY_FUNCTION)
