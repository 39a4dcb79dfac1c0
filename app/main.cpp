// qvruradodud: the data storage server of the Quvanet family.
#include "app/program.h"

int main(int argc, char** argv) { return qv::RunQVRuraDodud(argc, argv); }
