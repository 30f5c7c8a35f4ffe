// GoogleTest main for tests that need a QApplication (windows, message boxes, D-Bus).
// They run on a session bus of their own, started before the application and
// stopped after it.
#include "tests/support/PrivateSessionBus.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <exception>
#include <iostream>

using namespace nifcheck;

int main(int argc, char* argv[])
try {
    const PrivateSessionBus bus;
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
} catch (const std::exception& failure) {
    std::cerr << failure.what() << '\n';
    return 1;
}
