#pragma once
// What --version prints, for every program of the package: the name and
// version, the copyright line and the licence, as GNU programs print them.

#include <string>

// program: the name the user runs, "otvetomer-cli" or "otvetomer".
inline std::string VersionText(const std::string& program) {
    return program + " (Ответомер) " OTVETOMER_VERSION
                     "\n"
                     "Copyright (C) " OTVETOMER_COPYRIGHT_YEAR
                     " the Ответомер authors.\n"
                     "License MIT: <https://opensource.org/licenses/MIT>.\n"
                     "This is free software: you are free to change and redistribute it.\n"
                     "There is NO WARRANTY, to the extent permitted by law.\n";
}
