// GoogleTest main with a core application object: Qt SQL finds its drivers
// through it. No window, no event loop unless a test runs one.

#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
