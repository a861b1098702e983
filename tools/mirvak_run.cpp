#include <cstdio>
int main() { std::fprintf(stderr, "mirvak-run: not built yet\n"); return 2; }
