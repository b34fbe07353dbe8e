// Placeholder entry until the window lands: prints the version and exits.
#include <cstdio>

int main() {
  std::printf("Ostrel %s\n", OSTREL_VERSION);
  return 0;
}
