# Objects that do not depend on where the clone lives, so the compiler cache serves a build of the
# same commit in another folder (scripts/build sets CCACHE_BASEDIR to the source folder, which
# makes the paths on the command line relative). Debug information names the build folder "."
# instead of its absolute path; ccache sees that the working directory is mapped and leaves it out
# of the hash.
add_compile_options(-fdebug-prefix-map=${CMAKE_BINARY_DIR}=.)
