// orvbuild's command line alone, as main() hands it over, for the tests.
#include "commands/CommandLine.h"

int main(int argc, char** argv)
{
    return CommandLine::run(argc, argv);
}
