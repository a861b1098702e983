// Runs a program of the build as a child process and collects what it printed.
#pragma once
#include <string>
#include <vector>

namespace mrvtest {

struct ProcessResult {
  int exit_code = -1;  // -1 when the child did not exit normally
  int signal = 0;      // the signal that ended it, 0 when it exited
  std::string out, err;
};

// Runs program with args (argv[0] is program itself), environment as inherited plus the
// "NAME=value" entries of extra_env. Standard input is /dev/null.
ProcessResult RunProcess(const std::string &program, const std::vector<std::string> &args,
                         const std::vector<std::string> &extra_env = {});

// Lines of text without their line feeds; a last line without one counts too.
std::vector<std::string> Lines(const std::string &text);

}  // namespace mrvtest
