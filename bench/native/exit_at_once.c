/* The program the benchmark starts: it ends at once, so a start costs only the process itself. */
int main(void) {
    return 0;
}
