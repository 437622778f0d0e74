/*
 * Checks that the test environment offers a meminfo file under its proc root.
 */
#include <QFile>
#include "support/TestEnvironment.h"
TEST(Smoke, Builds) { EXPECT_TRUE(QFile::exists(TestEnvironment::instance().procRoot() + "/meminfo")); }
