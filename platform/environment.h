#pragma once
// The checker's environment: variables handed down to what it starts, and
// the programs found on PATH.

#include <string>

namespace Platform {

// Sets or removes a variable of this process's environment, which every
// program started from now on inherits.
void SetEnvironmentValue(const std::string& name, const std::string& value);
void ClearEnvironmentValue(const std::string& name);

// The full path of the program name as a shell finds it: the first folder
// of PATH that holds an executable file of that name (on Windows also the
// name with ".exe"); empty when none does or PATH is not set.
std::string FindOnPath(const std::string& name);

}  // namespace Platform
