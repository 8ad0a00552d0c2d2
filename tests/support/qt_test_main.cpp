// GoogleTest main for tests with widgets: one application object with the
// program's error rule around the whole run, offscreen unless told otherwise
// (test discovery runs without the environment ctest gives the tests).

#include <gtest/gtest.h>

#include "app/qnapplication.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    qn::QnApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
