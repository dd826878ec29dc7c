// transfer-speed without its window: the command line alone, for machines without Qt.
#include "cli/command.h"

int main(int argc, char** argv) { return cli::runCommandLine(argc, argv); }
