// The program's version text; extern gives the const array external linkage.
extern const char MrvVersionString[] = "Mirvak 0.1";
