/*
 * Hands the command line to runTolvane and returns its result as the exit code.
 */
#include "app/TolvaneMain.h"

int main(int argc, char **argv)
{
    return quellix::runTolvane(argc, argv);
}
