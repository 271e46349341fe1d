/* A wrong solution of the sample problem, to see the checker find faults:
   it adds the numbers' magnitudes and keeps the sum in an int, so negative
   numbers and large sums come out wrong. */
#include <stdio.h>
#include <stdlib.h>

int main(void) {
    int a, b;
    FILE* in = fopen("input.txt", "r");
    if (!in || fscanf(in, "%d %d", &a, &b) != 2) return 1;
    fclose(in);
    FILE* out = fopen("output.txt", "w");
    if (!out) return 1;
    /* unsigned arithmetic: the overflow wraps instead of being undefined */
    fprintf(out, "%d\n", (int)((unsigned)abs(a) + (unsigned)abs(b)));
    return fclose(out) == 0 ? 0 : 1;
}
