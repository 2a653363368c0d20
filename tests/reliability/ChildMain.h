#pragma once

#include "Workload.h"

#include <QApplication>
#include <QTest>

// The main of a reliability test: the same binary is also the child process its trials
// start, so the children run exactly the code under test.
#define LL_RELIABILITY_TEST_MAIN(TestClass)                                                    \
    int main(int argc, char **argv)                                                           \
    {                                                                                         \
        int exitCode = 0;                                                                     \
        if (ll::rel::runChildIfAsked(argc, argv, &exitCode))                                  \
            return exitCode;                                                                  \
        QApplication app(argc, argv);                                                         \
        TestClass test;                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                            \
        return QTest::qExec(&test, argc, argv);                                               \
    }
