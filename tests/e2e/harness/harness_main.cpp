/*
 * Runs the harness's tests and exits with the status they return.
 */
#include "harness/session.h"

int main(int argc, char** argv)
{
    return e2e::runAllTests(argc, argv);
}
