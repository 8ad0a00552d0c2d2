// GoogleTest main for link tests: a QCoreApplication around the whole run,
// so that sockets, serial ports and timers have an event loop to run in.

#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
