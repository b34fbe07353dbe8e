#pragma once
// A TypeScript file of the benchmarks: one declaration, then one exported constant a line.

#include <string>

namespace vy::bench {

inline std::string typescript_source(int lines) {
  std::string text = "declare function compute(n: number, label: string): number;\n";
  for (int i = 1; i < lines; ++i) {
    text += "export const value_" + std::to_string(i) + " = compute(" + std::to_string(i * 7) +
            ", \"label_" + std::to_string(i) + "\");\n";
  }
  return text;
}

}  // namespace vy::bench
