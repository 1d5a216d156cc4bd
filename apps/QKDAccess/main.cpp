/*
 * Hands the command line to runProgram and returns its exit code.
 */
#include "driveaccess/program.h"

int main(int argc, char** argv)
{
    return cv::driveaccess::runProgram(argc, argv);
}
