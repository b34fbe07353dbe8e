# AddressSanitizer + UBSan for test builds, on C++ sources only: tree-sitter's C sources stay uninstrumented
# and optimised so that parsing in the test build keeps a usable speed.
if(OSTREL_SANITIZE)
  add_compile_options(
    "$<$<COMPILE_LANGUAGE:CXX>:-fsanitize=address,undefined;-fno-omit-frame-pointer;-fno-sanitize-recover=undefined>")
  add_link_options(-fsanitize=address,undefined)
endif()
