// vellumix-preview: draws the pages of a Vellumix printer stream as PDF or PNG.
#include <iostream>
#include <string>
#include <vector>

#include "preview/PreviewCommand.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return RunPreview(args, std::cout, std::cerr);
}
