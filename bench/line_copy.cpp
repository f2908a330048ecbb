// The reference of the whole-tool benchmark: every line of standard input
// written to standard output as it is, through unsynced iostreams, and
// nothing else. What a tool costs beyond this is its own work.
#include <iostream>
#include <string>

int main() {
  std::ios::sync_with_stdio(false);
  std::cin.tie(nullptr);
  std::string Line;
  while (std::getline(std::cin, Line)) {
    Line += '\n';
    std::cout.write(Line.data(), static_cast<std::streamsize>(Line.size()));
  }
  std::cout.flush();
  return std::cout ? 0 : 1;
}
