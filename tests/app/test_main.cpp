// main() of the program's test programs: one application object for all tests. Only
// the window's tests get a QApplication; the rooms below the window need no widgets,
// and their tests prove it by running on a QCoreApplication.
#include <gtest/gtest.h>

#ifdef VEXTO_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    TestApplication application(argc, argv);
#ifdef VEXTO_TEST_WIDGETS
    application.setQuitOnLastWindowClosed(false);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
