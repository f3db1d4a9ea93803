// bbslist: shows the records of a BBS list file as a table.

#include <iostream>
#include <string_view>
#include <vector>

#include "viewer/run_viewer.h"

int main(int argc, char** argv) {
  std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return viewer::RunViewer(arguments, std::cout, std::cerr);
}
