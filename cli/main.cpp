/*
 * Passes the arguments, without the program name, and the standard streams to runCli.
 */
#include <iostream>
#include <string>
#include <vector>

#include "cli.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return vemu::cli::runCli(args, std::cout, std::cerr);
}
