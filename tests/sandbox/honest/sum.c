#include <stdio.h>
/* An honest solution in C: the sum of the two numbers in input.txt. */
int main(void) {
    long long a, b;
    FILE* in = fopen("input.txt", "r");
    FILE* out = fopen("output.txt", "w");
    if (!in || !out || fscanf(in, "%lld %lld", &a, &b) != 2) return 1;
    fprintf(out, "%lld\n", a + b);
    return fclose(out) == 0 ? 0 : 1;
}
