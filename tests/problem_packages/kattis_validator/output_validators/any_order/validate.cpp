// A Kattis output validator: validate INPUT ANSWER FEEDBACK_DIR [any_order]
// with the output on standard input. The output must hold the answer's
// numbers; with the flag any_order, in any order. Exit 42 accepted, 43
// wrong; the reason goes to FEEDBACK_DIR/judgemessage.txt.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 4) return 1;
    std::ifstream answerFile(argv[2]);
    std::vector<long long> answer, output;
    for (long long n; answerFile >> n;) answer.push_back(n);
    for (long long n; std::cin >> n;) output.push_back(n);
    if (argc > 4 && std::strcmp(argv[4], "any_order") == 0) {
        std::sort(answer.begin(), answer.end());
        std::sort(output.begin(), output.end());
    }
    if (answer == output) return 42;
    std::ofstream(std::string(argv[3]) + "judgemessage.txt") << "the numbers differ from the answer's\n";
    return 43;
}
