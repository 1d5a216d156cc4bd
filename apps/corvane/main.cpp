// corvane: the management program, one window per user.
#include "manager/application.h"

int main(int argc, char** argv)
{
    return cv::manager::RunManager(argc, argv);
}
