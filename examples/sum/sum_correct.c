/* A correct solution of the sample problem: reads two whole numbers from
   input.txt and writes their sum to output.txt. */
#include <stdio.h>

int main(void) {
    long long a, b;
    FILE* in = fopen("input.txt", "r");
    if (!in || fscanf(in, "%lld %lld", &a, &b) != 2) return 1;
    fclose(in);
    FILE* out = fopen("output.txt", "w");
    if (!out) return 1;
    fprintf(out, "%lld\n", a + b);
    return fclose(out) == 0 ? 0 : 1;
}
