/* A 32-bit program: the engine refuses to debug it. */
int main(void) { return 0; }
