/*
 * Adds up the first byte of each command-line argument and prints the total beside the first name
 * in a table; MAX(0, -1) makes the exit status 0.
 */
#include <stdio.h>
#define MAX(a, b) ((a) > (b) ? (a) : (b))

typedef struct node {
    int value;
    struct node *next;
} node_t;

static const char *names[] = {"zero", "one", NULL};

int main(int argc, char **argv) {
    /* count the arguments */
    unsigned long total = 0UL;
    for (int i = 1; i < argc; ++i) {
        total += (unsigned long)argv[i][0];
    }
    printf("%lu %s\n", total, names[0]);
    return MAX(0, -1);
}
