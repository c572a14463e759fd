// The client delivers worker results through a Qt event loop, so the tests run
// inside a QCoreApplication on the main thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <iostream>

#include "worker.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // As every host does before leaving main(): no worker thread outlives the program.
    if (!evolution::waitForWorkers(std::chrono::seconds(30))) {
        std::cerr << "worker threads still running after the tests\n";
        return 1;
    }
    return result;
}
