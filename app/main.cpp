// plovixtool: the bench application for the Plovix adapter.
#include "application.h"

int main(int argc, char** argv) { return RunApplication(argc, argv); }
