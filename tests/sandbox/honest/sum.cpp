// An honest solution in C++: the sum of the two numbers in input.txt.
#include <fstream>

int main() {
    std::ifstream in("input.txt");
    std::ofstream out("output.txt");
    long long a = 0, b = 0;
    if (!(in >> a >> b)) return 1;
    out << a + b << '\n';
    return out ? 0 : 1;
}
