/* Keeps a processor busy for the milliseconds in input.txt and writes to
   output.txt how long it ran by its own clock, from the start of main to
   its end, in microseconds. */
#include <stdio.h>
#include <time.h>

static long long now_us(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000LL + ts.tv_nsec / 1000;
}

int main(void) {
    long long start = now_us();
    long ms = 0;
    FILE* in = fopen("input.txt", "rb");
    if (in) {
        if (fscanf(in, "%ld", &ms) != 1) ms = 0;
        fclose(in);
    }
    volatile unsigned long sink = 0;
    while (now_us() < start + ms * 1000) sink++;
    FILE* out = fopen("output.txt", "wb");
    if (!out) return 1;
    fprintf(out, "%lld\n", now_us() - start);
    return fclose(out) == 0 ? 0 : 1;
}
